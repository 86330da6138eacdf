/*
 * Converts complex trace values between rectangular, polar, impedance and decibel forms. The
 * functions keep no state and build on Magnitude and the Complex division, whose NaN for a zero
 * divisor reaches the caller unless tested first.
 */
#include "analysis/conversions.h"

#include <cmath>
#include <numbers>

namespace quorlin {

double DegreesOfRadians(double radians) { return radians * (180.0 / std::numbers::pi); }
double RadiansOfDegrees(double degrees) { return degrees * (std::numbers::pi / 180.0); }

double AngleDegrees(Complex z) { return DegreesOfRadians(std::atan2(z.imag, z.real)); }

double Decibels(double magnitude, double zeroFloor) {
  if (magnitude == 0) return zeroFloor;
  return 20.0 * std::log10(magnitude);
}

double MagnitudeDecibels(Complex z, double zeroFloor) { return Decibels(Magnitude(z), zeroFloor); }

// The squares overflow for parts beyond about 1e154, which gives infinity.
double Magnitude(Complex z) { return std::sqrt(z.real * z.real + z.imag * z.imag); }

Complex ToPolar(Complex z, Complex z0) {
  // A matched load is written as no reflection at all.
  if (z == z0) return {0.0, 0.0};
  // For z = 0 + 1i the angle comes out as about 90.0000001.
  return {Magnitude(z), std::atan2(z.imag, z.real) * kDegreesPerRadianPiToEightDecimals};
}

Complex PolarToImpedance(Complex polar, Complex z0) {
  const double radians = polar.imag * kRadiansPerDegreePiToEightDecimals;
  const Complex gamma{polar.real * std::cos(radians), polar.real * std::sin(radians)};
  const Complex one{1.0, 0.0};
  return z0 * ((one + gamma) / (one - gamma));
}

Complex ImpedanceToReflection(Complex impedance, Complex z0) {
  // 100 ohms against 50 gives 50 / 150, a third; an impedance of -z0 gives NaN parts.
  return (impedance - z0) / (impedance + z0);
}

Complex ReflectionToImpedance(Complex gamma, Complex z0) {
  const Complex one{1.0, 0.0};
  // The division below would give NaN here, its divisor being zero.
  if (gamma == one) return {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  return z0 * ((one + gamma) / (one - gamma));
}

double StandingWaveRatio(Complex gamma) {
  const double magnitude = Magnitude(gamma);
  if (std::isnan(magnitude)) return magnitude;
  if (magnitude >= 1.0) return std::numeric_limits<double>::infinity();
  // A magnitude of 0.5 gives 1.5 / 0.5 = 3.
  return (1 + magnitude) / (1 - magnitude);
}

}  // namespace quorlin
