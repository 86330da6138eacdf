#include "analysis/conversions.h"

#include <cmath>

namespace quorlin {

double Magnitude(Complex z) { return std::sqrt(z.real * z.real + z.imag * z.imag); }

Complex ToPolar(Complex z, Complex z0) {
  // A matched load is written as no reflection at all.
  if (z == z0) return {0.0, 0.0};
  return {Magnitude(z), std::atan2(z.imag, z.real) * kDegreesPerRadian};
}

Complex PolarToImpedance(Complex polar, Complex z0) {
  const double radians = polar.imag * kRadiansPerDegree;
  const Complex gamma{polar.real * std::cos(radians), polar.real * std::sin(radians)};
  const Complex one{1.0, 0.0};
  return z0 * ((one + gamma) / (one - gamma));
}

Complex ImpedanceToReflection(Complex impedance, Complex z0) {
  return (impedance - z0) / (impedance + z0);
}

}  // namespace quorlin
