#include "simulator/command_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/text.h"

namespace quorlin::sim {

std::string FormatExponent(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  if (ec != std::errc()) return "NaN";
  const std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
  // to_chars gives "-2.01000000000000e+02": rebuild the sign and exponent.
  const std::size_t e = digits.find('e');
  std::string_view mantissa = digits.substr(0, e);
  std::string_view exponent = digits.substr(e + 1);
  std::string text;
  if (mantissa.front() == '-') {
    text += '-';
    mantissa.remove_prefix(1);
  } else {
    text += '+';
  }
  text += mantissa;
  text += 'E';
  text += exponent.front();  // to_chars always writes the exponent's sign
  exponent.remove_prefix(1);
  for (std::size_t n = exponent.size(); n < 3; ++n) text += '0';
  text += exponent;
  return text;
}

std::string FormatReply(double value) { return FormatExponent(value) + "\n"; }

std::optional<double> ParseNumber(std::string_view text) {
  text = TrimBlanks(text);
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace quorlin::sim
