/*
 * Checks two kinds of reply by their framing, a counted block and a numbered, quoted error entry,
 * working from the bytes passed in alone so that a damaged reply is refused before its content is
 * used.
 */
#include "analyzer/state_replies.h"

#include <algorithm>

#include "base/text.h"
#include "base/whole_number.h"
#include "gpib/trace_bus.h"

namespace quorlin {

namespace {

// The bytes 0x0C and 0x00 give 12 * 256 + 0 = 3072; in the other order they give 12.
std::size_t Count(unsigned char first, unsigned char second) { return static_cast<std::size_t>(first) << 8 | second; }

}  // namespace

Result<void> CheckLearnStringBlock(std::string_view reply) {
  if (reply.size() < 4 || reply[0] != '#' || reply[1] != 'A')
    return Failure{"no '#A' header: " + gpib::QuotedBytes(reply.data(), std::min<std::size_t>(reply.size(), 4), 4, '\'')};
  const std::size_t data = reply.size() - 4;
  const auto high = static_cast<unsigned char>(reply[2]);
  const auto low = static_cast<unsigned char>(reply[3]);
  if (Count(high, low) == data || Count(low, high) == data) return Ok();
  return Failure{"count " + std::to_string(Count(high, low)) + " for " + std::to_string(data) + " bytes"};
}

std::string AnalyzerErrorReport::Shown() const { return std::to_string(number) + ",\"" + text + "\""; }

std::optional<AnalyzerErrorReport> ParseErrorReply(std::string_view reply) {
  // A reply without its line feed may be cut short and is not parsed.
  if (reply.empty() || reply.back() != '\n') return std::nullopt;
  const std::size_t comma = reply.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view number = TrimBlanks(reply.substr(0, comma));
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  AnalyzerErrorReport report;
  if (!ParseWholeNumber(number, report.number)) return std::nullopt;
  std::string_view text = TrimBlanks(reply.substr(comma + 1));
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  // A further quote would mean more than one quoted text.
  if (text.find('"') != std::string_view::npos) return std::nullopt;
  report.text = std::string(text);
  return report;
}

}  // namespace quorlin
