/*
 * Turns the bytes of a text file into lines, blank-separated fields and numbers, and builds the
 * messages that refuse bad input. A reader can take the bytes from ReadTextFile, walk them with
 * TextLines, split a line with Fields and convert a field with ParseNumber. For a status other
 * than kOk, NumberProblem words the reason and Refusal puts file and line in front of it. Lines
 * and fields are views into the caller's text, which must outlive them.
 */
#include "base/text_reading.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "base/file_read.h"
#include "base/write_errors.h"

namespace quorlin {

TextLines::TextLines(std::string_view text) : rest_(text) {
  // substr clips to what is there, so a text shorter than three bytes simply compares unequal.
  if (rest_.substr(0, 3) == "\xEF\xBB\xBF") rest_.remove_prefix(3);
}

bool TextLines::Next(std::string_view& line) {
  // A final LF leaves nothing behind it: "a\n" gives one line, "a\n\n" gives two, the second
  // empty.
  if (rest_.empty()) return false;
  const std::size_t newline = rest_.find('\n');
  line = rest_.substr(0, newline);
  // Without the npos case, newline + 1 would wrap to 0 and a last line without LF would come back
  // forever.
  rest_.remove_prefix(newline == std::string_view::npos ? rest_.size() : newline + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++number_;
  return true;
}

void CommentKeeper::Keep(std::string_view text, std::size_t line, std::vector<std::string>& comments) {
  if (comments.size() < most_) {
    comments.emplace_back(text);
  } else if (dropped_++ == 0) {
    firstDropped_ = line;
  }
}

void CommentKeeper::TellDropped(std::string_view fileName, std::vector<std::string>& notices) const {
  if (dropped_ == 0) return;
  notices.push_back(Refusal(fileName, firstDropped_, "comment lines from here on not kept (" + CountText(dropped_) + ")"));
}

std::optional<std::string_view> Fields::Next() {
  // Trimming before the empty test keeps trailing blanks from yielding an empty last field: " a  b
  // " gives "a", "b", then nullopt.
  rest_ = TrimLeadingBlanks(rest_, kFieldBlanks);
  if (rest_.empty()) return std::nullopt;
  std::size_t end = 0;
  while (end < rest_.size() && !kFieldBlanks.Has(rest_[end])) ++end;
  const std::string_view field = rest_.substr(0, end);
  rest_.remove_prefix(end);
  return field;
}

std::size_t CountFields(std::string_view text) {
  Fields fields(text);
  std::size_t count = 0;
  while (fields.Next()) ++count;
  return count;
}

namespace {

// from_chars ignores the locale; it takes no '+', so one is stripped first.
NumberStatus ParsePlain(std::string_view digits, double& out) {
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    // from_chars does take a '-', so "+-5" would otherwise be read as -5.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return NumberStatus::kNotNumber;
  }
  if (digits.empty()) return NumberStatus::kNotNumber;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, out, std::chars_format::general);
  // Leftover characters are tested before the range, so "1e999x" is not a number rather than out
  // of range.
  if (ec == std::errc::invalid_argument || ptr != end) return NumberStatus::kNotNumber;
  if (ec == std::errc::result_out_of_range) return NumberStatus::kOutOfRange;
  // from_chars also reads "inf" and "nan" without an error.
  if (!std::isfinite(out)) return NumberStatus::kNotFinite;
  return NumberStatus::kOk;
}

}  // namespace

// Parses the field as it stands first, so the exponent rewrite below sees only well-formed, finite
// numbers: with shift 9, "1.5e-3" becomes "1.5e6". Use out only on kOk; when just the shifted
// value is out of range, it still holds the unshifted one.
NumberStatus ParseNumber(std::string_view field, double& out, int shift) {
  const NumberStatus plain = ParsePlain(field, out);
  if (plain != NumberStatus::kOk || shift == 0) return plain;
  // The same digits with the exponent moved, so the decimal text is rounded once.
  const std::size_t e = field.find_first_of("eE");
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view power = field.substr(e + 1);
    // The integer from_chars takes no '+', though "1e+3" passed the parse above.
    if (!power.empty() && power.front() == '+') power.remove_prefix(1);
    const char* end = power.data() + power.size();
    const auto [ptr, ec] = std::from_chars(power.data(), end, exponent);
    // A zero mantissa can bring a huge exponent this far, as in "0e2000000". The bound also keeps
    // exponent + shift from overflowing.
    if (ec != std::errc{} || ptr != end || exponent > 1'000'000 || exponent < -1'000'000)
      return NumberStatus::kOutOfRange;
  }
  // Without an exponent e is npos, and substr takes the whole field.
  std::string shifted(field.substr(0, e));
  shifted += 'e';
  shifted += std::to_string(exponent + shift);
  return ParsePlain(shifted, out);
}

std::string NumberProblem(NumberStatus status, std::string_view field) {
  switch (status) {
    case NumberStatus::kOk:
    case NumberStatus::kNotNumber: break;
    case NumberStatus::kNotFinite: return "not a finite number: " + Quoted(field);
    case NumberStatus::kOutOfRange: return "number out of range: " + Quoted(field);
  }
  return "not a number: " + Quoted(field);
}

std::string Quoted(std::string_view field) {
  constexpr std::size_t kMaxShown = 24;
  std::string out = "'";
  for (std::size_t i = 0; i < field.size() && i < kMaxShown; ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  if (field.size() > kMaxShown) out += "...";
  out += "'";
  return out;
}

std::string CountText(std::size_t count) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), count);
  // to_chars writes no terminating null, so the end comes from result.ptr.
  return std::string(buffer.data(), result.ptr);
}

std::string Refusal(std::string_view fileName, std::size_t line, std::string_view reason) {
  std::string text(fileName);
  text += ':';
  if (line > 0) text += CountText(line) + ":";
  text += ' ';
  text += reason;
  return text;
}

Result<void> CheckTextSize(std::string_view text, std::string_view fileName, const ReadLimits& limits) {
  if (text.size() <= limits.maxBytes) return Ok();
  return Failure{Refusal(fileName, 0, "file larger than " + CountText(limits.maxBytes) + " bytes")};
}

Result<std::string> ReadTextFile(const std::string& path, const ReadLimits& limits) {
  FileReadResult read = ReadWholeFileUpTo(path, limits.maxBytes);
  if (!read)
    return Failure{path + (read.stage == FileReadResult::Stage::kOpening ? ": cannot open file: " : ": cannot read file: ") +
                   ErrorText(read.error)};
  // The failure already names the path, so it is passed on unchanged.
  if (const Result<void> size = CheckTextSize(read.bytes, path, limits); !size) return size.failure();
  // bytes is a member of read, which a plain return would copy.
  return std::move(read.bytes);
}

}  // namespace quorlin
