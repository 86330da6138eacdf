#pragma once
// Conversions of trace values: magnitude, angles and levels in dB, written
// once for every layer.
//
// Angles use the exact pi, except where a layout has always carried pi to
// eight decimals (3.14159265): the default measurement file's
// magnitude-angle pairs (ToPolar) and the impedance conversion beside it.
// There right angles come out a hair above 90 degrees, and files written by
// earlier versions of this tool carry exactly those angles.

#include <limits>

#include "analysis/complex.h"

namespace quorlin {

// With the exact pi.
double DegreesOfRadians(double radians);
double RadiansOfDegrees(double degrees);
// atan2 in degrees, in [-180, 180]; 0 for a zero value.
double AngleDegrees(Complex z);

// pi to eight decimals, for the layout that has always used it and nothing else.
inline constexpr double kPiToEightDecimals = 3.14159265;
inline constexpr double kDegreesPerRadianPiToEightDecimals = 180 / kPiToEightDecimals;
inline constexpr double kRadiansPerDegreePiToEightDecimals = kPiToEightDecimals / 180;

// 20 log10 of a magnitude. A magnitude of exactly 0 has no level: it gives
// zeroFloor (-inf unless a layout needs a number); NaN stays NaN.
double Decibels(double magnitude, double zeroFloor = -std::numeric_limits<double>::infinity());
// Decibels of |z|, the magnitude computed as Magnitude does.
double MagnitudeDecibels(Complex z, double zeroFloor = -std::numeric_limits<double>::infinity());

// sqrt(re*re + im*im), unscaled.
double Magnitude(Complex z);
// (magnitude, angle in degrees with pi to eight decimals); exactly z0 maps to (0, 0).
Complex ToPolar(Complex z, Complex z0);
// A reflection coefficient as (magnitude, degrees, pi to eight decimals) to an impedance in ohms.
Complex PolarToImpedance(Complex polar, Complex z0);
// An impedance in ohms to a rectangular reflection coefficient.
Complex ImpedanceToReflection(Complex impedance, Complex z0);
// A rectangular reflection coefficient to an impedance in ohms, z0 (1 + g) / (1 - g);
// g = 1 (an open) gives infinite parts.
Complex ReflectionToImpedance(Complex gamma, Complex z0);
// The voltage standing-wave ratio (1 + |g|) / (1 - |g|); +inf for |g| of 1 or more.
double StandingWaveRatio(Complex gamma);

}  // namespace quorlin
