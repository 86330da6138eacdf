/*
 * Writes doubles as exponent text for replies and reads number text back, refusing whatever is not
 * one finite number.
 */
#include "simulator/command_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/number_text.h"
#include "base/text.h"

namespace quorlin::sim {

void AppendExponentText(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
  } else {
    AppendExponent(out, value, 14, true);
  }
}

std::string FormatExponent(double value) {
  std::string text;
  AppendExponentText(text, value);
  return text;
}

std::string FormatReply(double value) { return FormatExponent(value) + "\n"; }

std::optional<double> ParseNumber(std::string_view text) {
  text = TrimBlanks(text);
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // from_chars takes a '-' but no '+', so one '+' is removed above; this stops "++5" and "+-5"
  // from passing.
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", hence the isfinite test.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace quorlin::sim
