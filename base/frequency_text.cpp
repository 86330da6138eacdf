#include "base/frequency_text.h"

#include <utility>

#include "base/text.h"
#include "base/text_reading.h"

namespace quorlin {

namespace {

// Longest first, so that "ghz" is not read as "hz".
constexpr std::pair<std::string_view, int> kUnits[] = {
    {"ghz", 9}, {"mhz", 6}, {"khz", 3}, {"hz", 0}, {"g", 9}, {"m", 6}, {"k", 3},
};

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
  // The unit as a decimal exponent, so the text is rounded once, also when
  // it has an exponent of its own ("4.1e0G" is 4.1e9 exactly). People type
  // no '+', which the field reader would take.
  double value = 0;
  if (!number.empty() && number.front() == '+') return std::nullopt;
  if (ParseNumber(number, value, exponent) != NumberStatus::kOk) return std::nullopt;
  return value;
}

}  // namespace quorlin
