#pragma once
// The replies of the state and calibration commands, checked before they
// are used: the learn string's "#A" block and the analyzer's error report.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quorlin {

// The longest learn string a two-byte count can announce, with its header.
inline constexpr std::size_t kMaxLearnStringReply = 4 + 0xFFFF;

// A learn string as "OUTPLEAS;" answers it: "#A", a two-byte count, then
// exactly that many bytes. The count is read most significant byte first,
// as this family sends it; the other order is taken only where it, and not
// that one, is the length of what arrived. The failure's text says what is
// wrong: "no '#A' header", "count 3072 for 3000 bytes".
Result<void> CheckLearnStringBlock(std::string_view reply);

// One entry of the analyzer's error queue as "OUTPERRO;" answers it:
// `34,"BLOCK INPUT ERROR"` and a line feed (blanks and a '+' before the
// number allowed). Number 0 is "no error".
struct AnalyzerErrorReport {
  int number = 0;
  std::string text;  // without its quotes
  // `34,"BLOCK INPUT ERROR"` as it is shown in messages.
  std::string Shown() const;
};
// nullopt for anything else: no number, no quoted text, something after it.
std::optional<AnalyzerErrorReport> ParseErrorReply(std::string_view reply);

}  // namespace quorlin
