#include "base/decimal_digits.h"

#include <array>
#include <cmath>
#include <iterator>

namespace quorlin {

namespace {

// Every power of ten a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Powers of ten from 1e-24 to 1e22, near enough to guess a digit count.
constexpr int kMinPower = -24;
constexpr auto kPowers = [] {
  std::array<double, 47> p{};
  p[-kMinPower] = 1.0;
  for (int i = -kMinPower + 1; i < static_cast<int>(p.size()); ++i) p[i] = p[i - 1] * 10.0;
  for (int i = -kMinPower - 1; i >= 0; --i) p[i] = p[i + 1] / 10.0;
  return p;
}();

constexpr std::uint64_t TenTo(int n) {
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

std::optional<std::uint64_t> RoundScaled(double magnitude, int decimals) {
  if (decimals < 0 || decimals > 22 || !(magnitude >= 0)) return std::nullopt;
  const double scale = kExactPowers[decimals];
  const double product = magnitude * scale;
  if (!(product < 0x1p52)) return std::nullopt;
  // The rounding error of the product, exactly: magnitude * scale equals
  // product + error. Below 2^52 the product's fraction is exact too.
  const double error = std::fma(magnitude, scale, -product);
  const double whole = static_cast<double>(static_cast<std::uint64_t>(product));  // floor: product >= 0
  const double fraction = product - whole;
  std::uint64_t n = static_cast<std::uint64_t>(whole);
  // fraction and 0.5 are multiples of the product's unit in the last place,
  // which error stays below: only an exact half needs error to decide.
  if (fraction > 0.5 || (fraction == 0.5 && (error > 0 || (error == 0 && (n & 1) != 0)))) ++n;
  return n;
}

std::optional<ScientificDigits> RoundScientific(double magnitude, int precision) {
  if (precision < 0 || precision > 17 || !(magnitude >= 0) || std::isinf(magnitude)) return std::nullopt;
  if (magnitude == 0) return ScientificDigits{0, 0};
  const std::uint64_t low = TenTo(precision);
  // From the binary exponent, then one step up where the value reaches the
  // next power; the digit count below settles any error of either. log10
  // would cost as much as all the rest.
  int power = (std::ilogb(magnitude) * 78913) >> 18;  // floor(binary * log10(2)) for |binary| < 2^11
  if (power + 1 >= kMinPower && power + 1 < kMinPower + static_cast<int>(std::size(kPowers)) &&
      magnitude >= kPowers[power + 1 - kMinPower])
    ++power;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::optional<std::uint64_t> n = RoundScaled(magnitude, precision - power);
    if (!n) return std::nullopt;
    if (*n >= low * 10) {
      ++power;
    } else if (*n < low) {
      --power;
    } else if (*n == low) {
      // Either the value's leading digit or a carry from the power below,
      // which only the power below tells apart.
      const std::optional<std::uint64_t> below = RoundScaled(magnitude, precision - power + 1);
      if (!below) return std::nullopt;
      if (*below >= low * 10) return ScientificDigits{*n, power};
      return ScientificDigits{*below, power - 1};
    } else {
      return ScientificDigits{*n, power};
    }
  }
  return std::nullopt;
}

}  // namespace quorlin
