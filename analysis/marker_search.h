#pragma once
// Marker searches over one trace: free functions over (frequencies, values,
// count), so traces from the driver and from files are searched alike.

#include <cstddef>

#include "analysis/complex.h"

namespace quorlin {

struct MarkerRecord {
  double freq = 0.0;
  Complex value;
  Complex lowerValue;
  double lowerFreq = 0.0;
  Complex upperValue;
  double upperFreq = 0.0;
};

// 20 log10 |value|; -inf for a zero magnitude.
double MagnitudeDb(const MarkerRecord& record);

// The largest magnitude (earliest on ties) with the samples nearest 3 dB below
// it on either side. count 0 gives a zero record.
MarkerRecord FindPeak(const double* frequencies, const Complex* values, std::size_t count);
// The smallest magnitude, earliest on ties.
MarkerRecord FindMinimum(const double* frequencies, const Complex* values, std::size_t count);
// The sample nearest the frequency (distances rounded to 32-bit floats,
// earliest on ties); a zero record when none lies within 1e11 Hz.
MarkerRecord FindNearestFrequency(double frequency, const double* frequencies, const Complex* values,
                                  std::size_t count);

}  // namespace quorlin
