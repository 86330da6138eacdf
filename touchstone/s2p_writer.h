#pragma once
// The Touchstone two-port file: by default version 1, GHz, magnitude-angle,
// 50 ohms, CR LF lines; TouchstoneOptions pick another layout.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/two_port.h"
#include "base/message.h"
#include "base/timestamp.h"
#include "touchstone/touchstone_layout.h"

namespace quorlin {

// "QVX_S2P_MMDDYYYY_HHMMSS.s2p"
std::string MakeDefaultS2pName(const Timestamp& timestamp);

// The whole file's text: the measurement's header, dated when it was taken,
// then one comment line per entry of extraComments (the text after its '!'),
// then the option line and the data in the options' layout. A trace slot
// that is empty is written as one never measured (zeros).
std::string FormatS2p(const TwoPort& measurement, std::string_view userInfo, const TouchstoneOptions& options = {},
                      const std::vector<std::string>& extraComments = {});

// The comment lines FormatS2p heads a measurement with (the text after each
// '!'): two empty ones, the user's text, the date and time it was taken, the
// program that wrote it and "!!!!". The other files carry the same lines.
std::vector<std::string> MeasurementComments(const TwoPort& measurement, std::string_view userInfo);

// Any one- or two-port network: the comment lines (the text after each '!'),
// then the option line and the data. Line breaks inside a comment become
// blanks. A value of magnitude 0 has no level in dB; it is written as
// kZeroMagnitudeDb.
std::string FormatTouchstone(const std::vector<std::string>& comments, const TwoPort& data,
                             const TouchstoneOptions& options);

// Whether the rows, as any layout writes them (0.1 Hz steps at least),
// increase: readers refuse a file whose frequencies do not.
bool FrequenciesIncrease(const TwoPort& data);

// Writes the text to path, replacing an existing regular file only after the
// new one is complete. Failures go to sink ("error opening file", "error
// writing file: REASON"); returns true when the file was written.
bool WriteTouchstoneFile(const std::string& path, const std::string& text, const MessageSink& sink);

// FormatS2p into a file, as WriteTouchstoneFile writes it; frequencies that
// do not increase row by row (0.1 Hz steps) are refused before anything is
// written.
bool WriteS2pFile(const std::string& path, const TwoPort& measurement, std::string_view userInfo,
                  const MessageSink& sink, const TouchstoneOptions& options = {},
                  const std::vector<std::string>& extraComments = {});

}  // namespace quorlin
