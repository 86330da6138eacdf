/*
 * Converts trace values to and from number pairs: real-imaginary, magnitude-angle or dB-angle,
 * with angles in degrees. Going back to rectangular, multiples of 90 degrees are handled apart
 * from cos and sin, so the part that should vanish is exactly zero.
 */
#include "analysis/value_format.h"

#include <cmath>

#include "analysis/conversions.h"

namespace quorlin {

namespace {

Complex FromPolarDegrees(double magnitude, double degrees) {
  double turn = std::fmod(degrees, 360.0);
  // fmod keeps the sign, so -90 becomes 270 here. A tiny negative angle can round up to exactly
  // 360, hence the test for it below.
  if (turn < 0.0) turn += 360.0;
  if (turn == 0.0 || turn == 360.0) return {magnitude, 0.0};
  if (turn == 90.0) return {0.0, magnitude};
  if (turn == 180.0) return {-magnitude, 0.0};
  if (turn == 270.0) return {0.0, -magnitude};
  const double radians = RadiansOfDegrees(turn);
  return {magnitude * std::cos(radians), magnitude * std::sin(radians)};
}

}  // namespace

Complex ToValueFormat(Complex value, ValueFormat format) {
  if (format == ValueFormat::kRealImaginary) return value;
  const double magnitude = std::hypot(value.real, value.imag);
  const double degrees = AngleDegrees(value);
  if (format == ValueFormat::kMagnitudeAngle) return {magnitude, degrees};
  return {Decibels(magnitude, kZeroMagnitudeDb), degrees};
}

Complex FromValueFormat(double first, double second, ValueFormat format) {
  switch (format) {
    case ValueFormat::kRealImaginary: return {first, second};
    case ValueFormat::kMagnitudeAngle: return FromPolarDegrees(first, second);
    // -20 dB becomes a magnitude of 0.1.
    case ValueFormat::kDbAngle: return FromPolarDegrees(std::pow(10.0, first / 20.0), second);
  }
  return {first, second};
}

}  // namespace quorlin
