#pragma once
// The decimal digits printf prints for a double, found with integer
// arithmetic where that is exact: std::to_chars with a precision takes
// 60 to 180 ns a number, and files and trace transfers print thousands.

#include <cstdint>
#include <optional>

namespace quorlin {

// magnitude * 10^decimals rounded to the nearest integer, ties to even, as
// printf rounds the exact binary value. nullopt when that cannot be done
// exactly here (decimals outside 0 to 22, or a result from 2^52 up); the
// caller then asks std::to_chars.
std::optional<std::uint64_t> RoundScaled(double magnitude, int decimals);

// The digits of "%.*e": digits holds precision + 1 of them (the leading one
// non-zero unless magnitude is 0) and the value is digits * 10^(power -
// precision). nullopt where RoundScaled cannot serve.
struct ScientificDigits {
  std::uint64_t digits = 0;
  int power = 0;
};
std::optional<ScientificDigits> RoundScientific(double magnitude, int precision);

}  // namespace quorlin
