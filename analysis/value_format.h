#pragma once
// The pair of numbers a file gives for one complex value: magnitude and
// angle, level in dB and angle, or real and imaginary part. Touchstone
// option lines, CSV columns and CITIfile arrays all name one of these.

#include "analysis/complex.h"

namespace quorlin {

enum class ValueFormat { kMagnitudeAngle, kDbAngle, kRealImaginary };

// A magnitude of 0 has no level in dB; files write this number instead.
inline constexpr double kZeroMagnitudeDb = -1000.0;

// value as (magnitude, degrees), (dB, degrees) or (real, imaginary), with the
// exact pi; a magnitude of 0 in dB gives kZeroMagnitudeDb.
Complex ToValueFormat(Complex value, ValueFormat format);
// The pair back to a rectangular value. Quarter turns come out exact, so 90
// degrees is a pure imaginary value.
Complex FromValueFormat(double first, double second, ValueFormat format);

}  // namespace quorlin
