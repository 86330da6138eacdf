#pragma once
// Locale-independent number text: the driver's commands, the report and the
// Touchstone lines must read the same under a decimal-comma locale.

#include <optional>
#include <string>
#include <string_view>

namespace quorlin {

// printf's "%E": one digit, '.', six digits, 'E', sign, at least three
// exponent digits ("4.010000E+002").
void AppendExponent(std::string& out, double value);
std::string FormatExponent(double value);

// printf's "%0W.Pf" (zeroPad) or "%W.Pf": at least width characters, P decimals.
void AppendFixed(std::string& out, double value, int precision, int width = 0, bool zeroPad = false);
std::string FormatFixed(double value, int precision = 6);

// scanf's "%f" into a 32-bit float: leading white space and one sign are
// skipped, the number ends where it cannot continue. nullopt when no number
// starts there. Values beyond float range come back as +-inf, as "%f" does.
std::optional<float> ParseFloatPrefix(std::string_view text);

}  // namespace quorlin
