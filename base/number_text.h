#pragma once
// Locale-independent number text: the driver's commands, the report and the
// Touchstone lines must read the same under a decimal-comma locale.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin {

// printf's "%E" (or "%+.*E" with plusSign): one digit, '.', precision
// digits, 'E', sign, but at least three exponent digits ("4.010000E+002").
void AppendExponent(std::string& out, double value, int precision = 6, bool plusSign = false);
std::string FormatExponent(double value);

// printf's "%0W.Pf" (zeroPad) or "%W.Pf": at least width characters, P decimals.
void AppendFixed(std::string& out, double value, int precision, int width = 0, bool zeroPad = false);
std::string FormatFixed(double value, int precision = 6);

// The shortest text that reads back as exactly value (digits 0), or value
// rounded to that many significant digits (trailing zeros dropped, as "%g"
// drops them): std::to_chars's digits in the C locale's notation.
void AppendSignificant(std::string& out, double value, int digits = 0);
// The same digits for value x 10^-shift, always without an exponent ("0.0003"
// for 300000 with shift 9), so ParseNumber(text, shift) gives back exactly
// value when digits is 0. For magnitudes such as frequencies: a value far
// from 1 becomes a long text.
void AppendPlainDecimal(std::string& out, double value, int shift = 0, int digits = 0);

// Frequencies keep at least this many significant digits in every file,
// so that no two points of a fine grid merge.
inline constexpr int kMinFrequencyDigits = 12;
// The digits a frequency is written with when values take digits (0 stays
// 0: the shortest exact text).
inline int FrequencyDigits(int digits) { return digits == 0 ? 0 : (digits < kMinFrequencyDigits ? kMinFrequencyDigits : digits); }

// Whether the values, each written by AppendSignificant with digits, are
// finite and still strictly increase, so a reader finds each point apart.
bool IncreaseAsWritten(const std::vector<double>& values, int digits);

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
