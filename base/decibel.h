#pragma once
// Levels in dB, for the markers, the plots and the file report alike.

#include <cmath>
#include <limits>

namespace quorlin {

// 20 log10 of a magnitude; -inf for zero, NaN for NaN.
inline double DecibelsOfMagnitude(double magnitude) {
  if (magnitude == 0) return -std::numeric_limits<double>::infinity();
  return 20.0 * std::log10(magnitude);
}

}  // namespace quorlin
