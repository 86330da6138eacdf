#include "analysis/complex.h"

#include <cmath>
#include <limits>

namespace quorlin {

Complex operator/(Complex a, Complex b) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(b.real) || std::isnan(b.imag) || (b.real == 0.0 && b.imag == 0.0)) {
    return {kNaN, kNaN};
  }
  // Scale by the larger part of the divisor so |b|^2 is never formed.
  if (std::fabs(b.real) >= std::fabs(b.imag)) {
    const double r = b.imag / b.real;
    const double d = b.real + b.imag * r;
    return {(a.real + a.imag * r) / d, (a.imag - a.real * r) / d};
  }
  const double r = b.real / b.imag;
  const double d = b.real * r + b.imag;
  return {(a.real * r + a.imag) / d, (a.imag * r - a.real) / d};
}

}  // namespace quorlin
