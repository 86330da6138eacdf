#include "base/number_text.h"

#include <charconv>
#include <algorithm>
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

void AppendExponent(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += NonFiniteText(value, true);
    return;
  }
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 6);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  out += text.substr(0, e);
  out += 'E';
  out += text[e + 1];  // the exponent's sign
  const std::string_view digits = text.substr(e + 2);
  if (digits.size() < 3) out.append(3 - digits.size(), '0');
  out += digits;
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

std::optional<float> ParseFloatPrefix(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // from_chars takes neither a '+' nor a second sign: refuse "+-1" as scanf does.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) return std::nullopt;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  float value = 0;
  const auto res = std::from_chars(first, last, value, std::chars_format::general);
  if (res.ec == std::errc::invalid_argument) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity and underflow zero, as strtof does; double's
    // wider range settles most cases, the leading digit's power the rest.
    double wide = 0;
    const auto wres = std::from_chars(first, last, wide, std::chars_format::general);
    if (wres.ec == std::errc()) {
      value = std::fabs(wide) > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity() : 0.0f;
    } else {
      value = DecimalPower(std::string_view(first, static_cast<std::size_t>(res.ptr - first))) < 0
                  ? 0.0f
                  : std::numeric_limits<float>::infinity();
    }
  }
  return negative ? -value : value;
}

}  // namespace quorlin
