#pragma once
// Reads Touchstone version 1 and 2.0 one-port (.s1p) and two-port (.s2p) files into
// Hz and rectangular S-parameters. Refusals come back as text naming the file
// and line; nothing is thrown.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/two_port.h"
#include "base/text_reading.h"
#include "touchstone/touchstone_layout.h"

namespace quorlin {

// The network a file holds (ports 1 or 2, frequencies strictly increasing,
// S11 alone or all four traces with a value per frequency, z0 the reference
// resistance), and how the file laid it out.
struct TouchstoneData : TwoPort {
  TouchstoneFormat format = TouchstoneFormat::kMagnitudeAngle;  // as read
  TouchstoneUnit unit = TouchstoneUnit::kGHz;                   // as read
  int version = 1;                                              // 1, or 2 for [Version] 2.0
  // The text after '!' of each whole-line comment, in file order, up to
  // TouchstoneLimits::maxComments (a notice tells of the rest). Trailing
  // comments after data or options are dropped.
  std::vector<std::string> comments;
  // What was read but not used (a noise block, repeated option lines).
  std::vector<std::string> notices;
};

using TouchstoneLimits = ReadLimits;

struct TouchstoneResult {
  std::optional<TouchstoneData> data;  // set when the file was read
  std::string error;                   // "FILE:LINE: reason" otherwise
  explicit operator bool() const { return data.has_value(); }
};

// Reads the text of a file named fileName. The port count comes from a
// ".s1p" or ".s2p" extension (any case); another ".sNp" is refused; any other
// name takes it from the value count of the first data line (3: one port,
// 9: two ports). The option line ("# [unit] [S] [format] [R n]", any order
// and case) defaults to GHz, MA, R 50; options after the first are ignored.
// A two-port block may be followed by noise parameters, recognised by a line
// of five values whose frequency is not above the last one; they are skipped.
// Version 2.0 files ([Version] 2.0 first) are read with their keywords:
// [Number of Ports] 1 or 2, [Two-Port Data Order] (12_21 columns come back
// in the S11, S21, S12, S22 order), [Number of Frequencies] (checked against
// the data), [Reference] (one value for every port), [Matrix Format] Full,
// information blocks and [Noise Data] skipped, [End].
TouchstoneResult ReadTouchstone(std::string_view text, std::string_view fileName,
                                const TouchstoneLimits& limits = {});

// Reads the file at path (at most limits.maxBytes) and then as above. A
// file that cannot be read is "PATH: cannot open file: REASON" or "PATH:
// cannot read file: REASON" ("No such file or directory", "Is a directory").
TouchstoneResult ReadTouchstoneFile(const std::string& path, const TouchstoneLimits& limits = {});

}  // namespace quorlin
