#pragma once
// Conversions of trace values. Angles are in degrees with pi taken as
// 3.14159265, so right angles come out a hair above 90 degrees; files written
// by earlier versions of this tool carry exactly those angles.

#include "analysis/complex.h"

namespace quorlin {

inline constexpr double kPiApprox = 3.14159265;
inline constexpr double kDegreesPerRadian = 180 / kPiApprox;
inline constexpr double kRadiansPerDegree = kPiApprox / 180;

// sqrt(re*re + im*im), unscaled.
double Magnitude(Complex z);
// (magnitude, angle in degrees); exactly z0 maps to (0, 0).
Complex ToPolar(Complex z, Complex z0);
// A reflection coefficient as (magnitude, degrees) to an impedance in ohms.
Complex PolarToImpedance(Complex polar, Complex z0);
// An impedance in ohms to a rectangular reflection coefficient.
Complex ImpedanceToReflection(Complex impedance, Complex z0);

}  // namespace quorlin
