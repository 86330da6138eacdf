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
// The peak as FindPeak finds it, with each -3 dB point where the trace
// crosses 3 dB below the peak: between the first sample on that side, going
// out from the peak, that lies at or below the level and the sample before
// it, linearly in dB over frequency. Its value is the samples' value at that
// frequency (linear in real and imaginary parts), scaled to the level's
// magnitude. A side where the trace never falls 3 dB below the peak keeps
// zero fields, as does a peak of zero magnitude.
MarkerRecord FindPeakInterpolated(const double* frequencies, const Complex* values, std::size_t count);
// The smallest magnitude, earliest on ties.
MarkerRecord FindMinimum(const double* frequencies, const Complex* values, std::size_t count);
// The sample nearest the frequency (distances rounded to 32-bit floats,
// earliest on ties); a zero record when none lies within 1e11 Hz.
MarkerRecord FindNearestFrequency(double frequency, const double* frequencies, const Complex* values,
                                  std::size_t count);

}  // namespace quorlin
