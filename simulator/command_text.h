#pragma once
// Number text as the simulated analyzer reads and writes it. Locale-free:
// everything goes through std::from_chars / std::to_chars.

#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace quorlin::sim {

// "+2.01000000000000E+002": sign, one digit, 14 decimals, E, signed exponent
// of at least three digits (22 characters for ordinary values). Non-finite
// values print as "NaN", "+Inf", "-Inf".
std::string FormatExponent(double value);
// The same appended to out.
void AppendExponentText(std::string& out, double value);

// A query reply: FormatExponent plus a line feed.
std::string FormatReply(double value);

// Leading blanks and one '+' skipped, then a decimal or exponent number; the
// whole text must be used. Non-finite numbers are refused.
std::optional<double> ParseNumber(std::string_view text);

}  // namespace quorlin::sim
