#pragma once
// What the readers of network files (Touchstone, CITIfile, CSV) share: the
// limits against hostile input, the lines of a text, numbers in C notation
// whatever the locale, and refusals that name the file and the line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/text.h"

namespace quorlin {

// Sizes are checked before anything of that size is allocated.
struct ReadLimits {
  std::size_t maxPoints = 100000;
  std::size_t maxBytes = 32u << 20;
  std::size_t maxComments = 1000;  // kept; a notice tells of the rest
};

// Keeps the comment lines of a file up to limits.maxComments: a file of
// nothing but comments would otherwise cost far more memory than its size.
class CommentKeeper {
 public:
  explicit CommentKeeper(std::size_t most) : most_(most) {}
  // text into comments, unless they hold the most already.
  void Keep(std::string_view text, std::size_t line, std::vector<std::string>& comments);
  // "FILE:LINE: comment lines from here on not kept (N)" into notices, when
  // any were dropped.
  void TellDropped(std::string_view fileName, std::vector<std::string>& notices) const;

 private:
  std::size_t most_;
  std::size_t dropped_ = 0;
  std::size_t firstDropped_ = 0;
};

// The lines of a text, numbered from 1: a leading UTF-8 byte order mark is
// dropped, and a line ends at LF, a CR before it dropped too.
class TextLines {
 public:
  explicit TextLines(std::string_view text);
  // The next line without its end; false after the last one.
  bool Next(std::string_view& line);
  // The number of the line Next gave last (0 before the first).
  std::size_t number() const { return number_; }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

// What separates the fields of a line: blanks, tabs and a stray CR; a form
// feed or vertical tab is data.
inline constexpr BlankSet kFieldBlanks{" \t\r"};

// The fields of one line, separated by kFieldBlanks.
class Fields {
 public:
  explicit Fields(std::string_view text) : rest_(text) {}
  // The next field; nullopt after the last.
  std::optional<std::string_view> Next();

 private:
  std::string_view rest_;
};
std::size_t CountFields(std::string_view text);

enum class NumberStatus { kOk, kNotNumber, kNotFinite, kOutOfRange };

// One field holding one number and nothing else: an optional sign ('+' too),
// digits with an optional '.', an optional exponent. The value is field x
// 10^shift, rounded once from the decimal text, so "0.0003" with shift 9
// gives exactly 300000 (a product with 1e9 might miss it by a unit).
NumberStatus ParseNumber(std::string_view field, double& out, int shift = 0);
// What a refusal says of a field that did not parse: "not a number: 'x'",
// "not a finite number: 'nan'", "number out of range: '1e999'".
std::string NumberProblem(NumberStatus status, std::string_view field);

// A field as a message shows it: quoted, at most 24 characters, bytes that
// are not printable as '?'.
std::string Quoted(std::string_view field);
// A count in decimal digits.
std::string CountText(std::size_t count);
// "FILE:LINE: reason", or "FILE: reason" for line 0 (the whole file).
std::string Refusal(std::string_view fileName, std::size_t line, std::string_view reason);

// "FILE: file larger than N bytes" when text is over limits.maxBytes.
Result<void> CheckTextSize(std::string_view text, std::string_view fileName, const ReadLimits& limits);
// The bytes of the file at path, at most limits.maxBytes: "PATH: cannot open
// file", "PATH: cannot read file" or the size refusal otherwise.
Result<std::string> ReadTextFile(const std::string& path, const ReadLimits& limits);

}  // namespace quorlin
