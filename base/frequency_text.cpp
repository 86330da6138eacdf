#include "base/frequency_text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "base/text.h"

namespace quorlin {

namespace {

// Longest first, so that "ghz" is not read as "hz".
constexpr std::pair<std::string_view, int> kUnits[] = {
    {"ghz", 9}, {"mhz", 6}, {"khz", 3}, {"hz", 0}, {"g", 9}, {"m", 6}, {"k", 3},
};

std::optional<double> WholeNumber(std::string_view text) {
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> ParseFrequencyText(std::string_view text) {
  std::string_view number = text;
  int exponent = 0;
  for (const auto& [unit, power] : kUnits) {
    if (number.size() > unit.size() && EqualsNoCase(number.substr(number.size() - unit.size()), unit)) {
      number.remove_suffix(unit.size());
      exponent = power;
      break;
    }
  }
  while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  const std::optional<double> plain = WholeNumber(number);
  // "nan" and "inf" read as numbers, and would not take an exponent.
  if (!plain || !std::isfinite(*plain)) return std::nullopt;
  double value = *plain;
  // The unit as a decimal exponent keeps the decimal's own rounding; a
  // number with an exponent of its own is scaled instead.
  if (exponent != 0 && number.find_first_of("eE") == std::string_view::npos) {
    const std::optional<double> scaled = WholeNumber(std::string(number) + "e" + std::to_string(exponent));
    if (!scaled) return std::nullopt;
    value = *scaled;
  } else if (exponent != 0)
    value *= std::pow(10.0, exponent);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace quorlin
