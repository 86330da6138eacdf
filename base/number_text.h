#pragma once
// Locale-independent number text: the driver's commands, the report and the
// Touchstone lines must read the same under a decimal-comma locale.

#include <optional>
#include <string>
#include <string_view>

namespace quorlin {

// printf's "%E" (or "%+.*E" with plusSign): one digit, '.', precision
// digits, 'E', sign, but at least three exponent digits ("4.010000E+002").
void AppendExponent(std::string& out, double value, int precision = 6, bool plusSign = false);
std::string FormatExponent(double value);

// printf's "%0W.Pf" (zeroPad) or "%W.Pf": at least width characters, P decimals.
void AppendFixed(std::string& out, double value, int precision, int width = 0, bool zeroPad = false);
std::string FormatFixed(double value, int precision = 6);

// scanf's "%f" into a 32-bit float: leading white space and one sign are
// skipped, the number ends where it cannot continue. nullopt when no number
// starts there. Values beyond float range come back as +-inf, as "%f" does.
std::optional<float> ParseFloatPrefix(std::string_view text);

// One FORM4 field: blanks, one number, blanks, and nothing else, into value
// exactly as ParseFloatPrefix reads it. False for anything else.
bool ParseFloatField(std::string_view field, float& value);

// A number reply: blanks, one number (64-bit), blanks, then the line feed
// as the reply's last byte. nullopt for anything else, a number followed by
// junk or a reply cut before its line feed alike.
std::optional<double> ParseNumberReply(std::string_view reply);

}  // namespace quorlin
