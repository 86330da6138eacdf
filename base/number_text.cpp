#include "base/number_text.h"

#include "base/decimal_digits.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace quorlin {

namespace {

// printf's spelling of the non-finite values.
const char* NonFiniteText(double value, bool upper) {
  if (std::isnan(value)) return std::signbit(value) ? (upper ? "-NAN" : "-nan") : (upper ? "NAN" : "nan");
  return value < 0 ? (upper ? "-INF" : "-inf") : (upper ? "INF" : "inf");
}

void AppendPadded(std::string& out, std::string_view text, int width, bool zeroPad) {
  const int pad = width - static_cast<int>(text.size());
  if (pad <= 0) {
    out += text;
  } else if (zeroPad) {
    // Zeros go between the sign and the digits, as printf puts them.
    std::size_t sign = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    out += text.substr(0, sign);
    out.append(static_cast<std::size_t>(pad), '0');
    out += text.substr(sign);
  } else {
    out.append(static_cast<std::size_t>(pad), ' ');
    out += text;
  }
}

// The power of ten of a decimal number's leading digit, saturated. It
// settles numbers beyond double's range, whose exponent alone does not tell
// overflow from underflow ("777...7e-44" with 500 digits overflows). A number
// of zeros only counts as underflow.
std::int64_t DecimalPower(std::string_view number) {
  constexpr std::int64_t kSaturate = std::int64_t{1} << 40;
  std::size_t i = 0;
  std::int64_t intDigits = 0;
  std::int64_t power = -kSaturate;  // stays there without a non-zero digit
  bool found = false;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
    if (!found && number[i] != '0') found = true;
    if (found) intDigits = std::min(intDigits + 1, kSaturate);
  }
  if (found) power = intDigits - 1;
  if (i < number.size() && number[i] == '.') {
    std::int64_t place = 0;
    for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      place = std::min(place + 1, kSaturate);
      if (!found && number[i] != '0') {
        found = true;
        power = -place;
      }
    }
  }
  if (!found) return -kSaturate;
  std::int64_t exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    std::size_t k = i + 1;
    const bool negative = k < number.size() && number[k] == '-';
    if (k < number.size() && (number[k] == '+' || number[k] == '-')) ++k;
    for (; k < number.size() && number[k] >= '0' && number[k] <= '9'; ++k)
      exponent = std::min(exponent * 10 + (number[k] - '0'), kSaturate);
    if (negative) exponent = -exponent;
  }
  return power + exponent;
}

}  // namespace

namespace {

// n in decimal, at least minDigits long, written backwards ending at end;
// returns the first character.
char* WriteDigitsBackwards(char* end, std::uint64_t n, int minDigits) {
  // Two digits a step: half the divisions.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* p = end;
  while (n >= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * n, 2);
  } else {
    *--p = static_cast<char>('0' + n);
  }
  while (end - p < minDigits) *--p = '0';
  return p;
}

// The exponent part, "E+ddd" (three digits at least), written backwards.
char* WriteExponentBackwards(char* end, int power) {
  char* p = WriteDigitsBackwards(end, static_cast<std::uint64_t>(power < 0 ? -power : power), 3);
  *--p = power < 0 ? '-' : '+';
  *--p = 'E';
  return p;
}

}  // namespace

void AppendExponent(std::string& out, double value, int precision, bool plusSign) {
  if (!std::isfinite(value)) {
    out += NonFiniteText(value, true);
    return;
  }
  const char* sign = std::signbit(value) ? "-" : (plusSign ? "+" : "");
  // Built backwards in one buffer and appended at once: the FORM4 replies
  // and the command texts are made of thousands of these.
  char buf[64];
  char* const end = buf + sizeof buf;
  if (const std::optional<ScientificDigits> fast = RoundScientific(std::fabs(value), precision)) {
    char* p = WriteExponentBackwards(end, fast->power);
    p = WriteDigitsBackwards(p, fast->digits, precision + 1);
    if (precision > 0) {
      p[-1] = p[0];
      p[0] = '.';
      --p;
    }
    if (*sign) *--p = *sign;
    out.append(p, end);
    return;
  }
  char text[400];
  const auto res = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, precision);
  const char* e = std::find(text, res.ptr, 'e');
  int power = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, power);
  out += sign;
  out.append(text, static_cast<std::size_t>(e - text));
  out.append(WriteExponentBackwards(end, power), end);
}

std::string FormatExponent(double value) {
  std::string out;
  AppendExponent(out, value);
  return out;
}

void AppendFixed(std::string& out, double value, int precision, int width, bool zeroPad) {
  if (!std::isfinite(value)) {
    AppendPadded(out, NonFiniteText(value, false), width, false);
    return;
  }
  if (precision <= 15) {
    if (const std::optional<std::uint64_t> scaled = RoundScaled(std::fabs(value), precision)) {
      char buf[40];
      char* const end = buf + sizeof buf;
      char* first = WriteDigitsBackwards(end, *scaled, precision + 1);
      if (precision > 0) {
        // The integer part moves one place to the left to make room for the point.
        char* point = end - precision;
        std::copy(first, point, first - 1);
        --first;
        point[-1] = '.';
      }
      if (std::signbit(value)) *--first = '-';
      AppendPadded(out, std::string_view(first, static_cast<std::size_t>(end - first)), width, zeroPad);
      return;
    }
  }
  // Enough for the largest double in fixed notation with any sane precision.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  if (res.ec != std::errc()) return;
  AppendPadded(out, std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), width, zeroPad);
}

std::string FormatFixed(double value, int precision) {
  std::string out;
  AppendFixed(out, value, precision);
  return out;
}

void AppendSignificant(std::string& out, double value, int digits) {
  char buf[64];
  const auto res = digits <= 0 ? std::to_chars(buf, buf + sizeof buf, value)
                               : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  if (res.ec == std::errc()) out.append(buf, res.ptr);
}

bool IncreaseAsWritten(const std::vector<double>& values, int digits) {
  double previous = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) return false;
    double written = values[i];
    if (digits > 0) {
      std::string text;
      AppendSignificant(text, values[i], digits);
      std::from_chars(text.data(), text.data() + text.size(), written);
    }
    if (i > 0 && !(written > previous)) return false;
    previous = written;
  }
  return true;
}

void AppendPlainDecimal(std::string& out, double value, int shift, int digits) {
  if (!std::isfinite(value)) {
    out += NonFiniteText(value, false);
    return;
  }
  // d.ddde+X: the digits, and the power of ten of the first.
  char buf[64];
  const auto res = digits <= 0
                       ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific)
                       : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  if (res.ec != std::errc()) return;
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  std::string figures;
  for (const char c : text.substr(0, e))
    if (c >= '0' && c <= '9') figures += c;
  int power = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), power);
  power -= shift;
  while (figures.size() > 1 && figures.back() == '0') figures.pop_back();
  if (figures == "0") {
    out += text.front() == '-' ? "-0" : "0";
    return;
  }
  if (text.front() == '-') out += '-';
  // The figures before the point: power + 1 of them, zeros filling in.
  const long whole = static_cast<long>(power) + 1;
  const auto count = static_cast<long>(figures.size());
  if (whole <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-whole), '0');
    out += figures;
  } else if (whole >= count) {
    out += figures;
    out.append(static_cast<std::size_t>(whole - count), '0');
  } else {
    out.append(figures, 0, static_cast<std::size_t>(whole));
    out += '.';
    out.append(figures, static_cast<std::size_t>(whole), std::string::npos);
  }
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The number that starts at text[pos] (one sign allowed), as T; end is set
// past its last character. Overflow gives infinity and underflow zero, as
// strtof and strtod do.
template <class T>
std::optional<T> ParseNumberAt(std::string_view text, std::size_t pos, std::size_t& end) {
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // from_chars takes neither a '+' nor a second sign: refuse "+-1" as scanf does.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) return std::nullopt;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  T value = 0;
  const auto res = std::from_chars(first, last, value, std::chars_format::general);
  if (res.ec == std::errc::invalid_argument) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) {
    // double's wider range settles most float cases, the leading digit's power the rest.
    double wide = 0;
    const auto wres = std::from_chars(first, last, wide, std::chars_format::general);
    if (wres.ec == std::errc()) {
      value = std::fabs(wide) > std::numeric_limits<T>::max() ? std::numeric_limits<T>::infinity() : T(0);
    } else {
      value = DecimalPower(std::string_view(first, static_cast<std::size_t>(res.ptr - first))) < 0
                  ? T(0)
                  : std::numeric_limits<T>::infinity();
    }
  }
  end = static_cast<std::size_t>(res.ptr - text.data());
  return negative ? -value : value;
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

// Appends the decimal digits from text[pos] on to mantissa (which wraps
// past 19 digits: the caller refuses so many) and counts them; returns the
// position after them. Up to eight at a time where the bytes allow, since
// the analyzer sends fifteen a number.
[[gnu::always_inline]] inline std::size_t AppendDigits(std::string_view text, std::size_t pos, std::uint64_t& mantissa,
                                                       int& digits) {
  static constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  if constexpr (std::endian::native == std::endian::little) {
    while (pos + 8 <= text.size()) {
      std::uint64_t v = 0;
      std::memcpy(&v, text.data() + pos, 8);
      // Zero in each byte that is a digit; a carry out of a byte at 0xFA or
      // above only reaches bytes after that non-digit, which do not count.
      const std::uint64_t notDigit =
          ((v & 0xF0F0F0F0F0F0F0F0u) | (((v + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) ^ 0x3333333333333333u;
      const int run = notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
      if (run == 0) return pos;
      // The run's digits at the top, zeros before them.
      if (run < 8) v <<= 8 * (8 - run);
      v = (v & 0x0F0F0F0F0F0F0F0Fu) * 2561 >> 8;
      v = (v & 0x00FF00FF00FF00FFu) * 6553601 >> 16;
      v = (v & 0x0000FFFF0000FFFFu) * 42949672960001u >> 32;
      mantissa = mantissa * kPow10[run] + v;
      digits += run;
      pos += static_cast<std::size_t>(run);
      if (run < 8) return pos;
    }
  }
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits)
    mantissa = mantissa * 10 + static_cast<unsigned>(text[pos] - '0');
  return pos;
}

// Plain decimal fields of up to 15 digits, without from_chars: a 1601-point
// FORM4 trace holds 3202 of them. The digits fit a double exactly; times a
// power of ten (exact up to 1e22) the product is correctly rounded, times a
// negative power (a rounded 10^-k) it is within two units in the last place.
// Rounding that double to float gives the decimal's own float unless the
// double lies within a few units of a midpoint between two floats: those,
// and anything near float's limits, go the slow way.
bool FastFloatField(std::string_view field, std::size_t pos, std::size_t& end, float& value) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  static constexpr double kInversePow10[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                             1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                             1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
  const std::size_t n = field.size();
  bool negative = false;
  if (pos < n && (field[pos] == '+' || field[pos] == '-')) negative = field[pos++] == '-';
  std::uint64_t mantissa = 0;
  int digits = 0;
  int scale = 0;
  pos = AppendDigits(field, pos, mantissa, digits);
  if (pos < n && field[pos] == '.') {
    const int before = digits;
    pos = AppendDigits(field, pos + 1, mantissa, digits);
    scale -= digits - before;
  }
  if (digits == 0 || digits > 15) return false;
  if (pos < n && (field[pos] == 'e' || field[pos] == 'E')) {
    std::size_t k = pos + 1;
    bool negativeExponent = false;
    if (k < n && (field[k] == '+' || field[k] == '-')) negativeExponent = field[k++] == '-';
    int exponent = 0;
    int exponentDigits = 0;
    for (; k < n && field[k] >= '0' && field[k] <= '9' && exponentDigits < 4; ++k, ++exponentDigits)
      exponent = exponent * 10 + (field[k] - '0');
    if (exponentDigits == 0 || exponentDigits == 4) return false;
    scale += negativeExponent ? -exponent : exponent;
    pos = k;
  }
  if (scale < -22 || scale > 22) return false;
  const double m = static_cast<double>(mantissa);
  const double d = scale >= 0 ? m * kPow10[scale] : m * kInversePow10[-scale];
  if (d != 0 && !(d > 1e-37 && d < 1e38)) return false;  // near float's limits
  // A double on a float midpoint has its low 29 mantissa bits 1000...0.
  const std::uint64_t low = std::bit_cast<std::uint64_t>(d) & 0x1FFFFFFFu;
  if (low - (0x10000000u - 8) < 16) return false;
  end = pos;
  const float f = static_cast<float>(d);
  value = negative ? -f : f;
  return true;
}

}  // namespace

std::optional<float> ParseFloatPrefix(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  std::size_t end = 0;
  return ParseNumberAt<float>(text, pos, end);
}

bool ParseFloatField(std::string_view field, float& value) {
  const std::size_t pos = SkipBlanks(field, 0);
  std::size_t end = 0;
  if (!FastFloatField(field, pos, end, value)) {
    const std::optional<float> slow = ParseNumberAt<float>(field, pos, end);
    if (!slow) return false;
    value = *slow;
  }
  return SkipBlanks(field, end) == field.size();
}

std::optional<double> ParseNumberReply(std::string_view reply) {
  if (reply.empty() || reply.back() != '\n') return std::nullopt;
  const std::string_view text = reply.substr(0, reply.size() - 1);
  std::size_t end = 0;
  const std::optional<double> value = ParseNumberAt<double>(text, SkipBlanks(text, 0), end);
  if (!value || SkipBlanks(text, end) != text.size()) return std::nullopt;
  return value;
}

}  // namespace quorlin
