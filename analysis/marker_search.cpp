#include "analysis/marker_search.h"

#include <cmath>
#include <limits>

#include "analysis/conversions.h"

namespace quorlin {

namespace {

// Level of one sample in dB.
double SampleDb(Complex value) { return MagnitudeDecibels(value); }

// The 32-bit rounding the comparisons are made at; values beyond float range
// become infinite instead of being undefined.
float ToFloat(double x) {
  if (std::fabs(x) > static_cast<double>(std::numeric_limits<float>::max())) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    return x > 0 ? kInf : -kInf;
  }
  return static_cast<float>(x);
}

// Index of the sample closest to 3 dB below peakDb within [begin, end); -1
// when none is within 100 dB (or every distance is NaN). Distances are
// compared as 32-bit floats, the first of equally close samples winning.
long ClosestToLevel(const Complex* values, std::size_t begin, std::size_t end, double peakDb) {
  double best = 100.0;
  long found = -1;
  for (std::size_t i = begin; i < end; ++i) {
    const double h = SampleDb(values[i]) - peakDb + 3.0;
    if (std::fabs(ToFloat(best)) > std::fabs(ToFloat(h))) {
      best = h;
      found = static_cast<long>(i);
    }
  }
  return found;
}

// The sample whose magnitude wins against the current best under takesOver
// (strictly, so ties keep the earliest), starting from sample 0.
template <typename TakesOver>
std::size_t ExtremeIndex(const Complex* values, std::size_t count, TakesOver takesOver) {
  double best = Magnitude(values[0]);
  std::size_t found = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double m = Magnitude(values[i]);
    if (takesOver(best, m)) {
      best = m;
      found = i;
    }
  }
  return found;
}

// The crossing of levelDb going out from sample peak by step (+1 or -1);
// false when the trace never falls that far on that side.
bool CrossingOf(const double* frequencies, const Complex* values, std::size_t count, std::size_t peak, int step,
                double levelDb, double& freq, Complex& value) {
  std::size_t inner = peak;
  double innerDb = SampleDb(values[peak]);
  for (long at = static_cast<long>(peak) + step; at >= 0 && at < static_cast<long>(count); at += step) {
    const auto i = static_cast<std::size_t>(at);
    const double db = SampleDb(values[i]);
    if (std::isnan(db)) continue;
    if (db <= levelDb) {
      const double t = (innerDb - levelDb) / (innerDb - db);  // in [0, 1]; 0 towards a zero sample
      freq = frequencies[inner] + t * (frequencies[i] - frequencies[inner]);
      const Complex a = values[inner], b = values[i];
      value = {a.real + t * (b.real - a.real), a.imag + t * (b.imag - a.imag)};
      const double magnitude = Magnitude(value);
      const double wanted = std::pow(10.0, levelDb / 20.0);
      if (magnitude > 0) value = {value.real * wanted / magnitude, value.imag * wanted / magnitude};
      return true;
    }
    inner = i;
    innerDb = db;
  }
  return false;
}

// The largest magnitude, earliest on ties, into record's freq and value; its index.
std::size_t PeakOf(const double* frequencies, const Complex* values, std::size_t count, MarkerRecord& record) {
  const std::size_t peakIndex = ExtremeIndex(values, count, [](double best, double m) { return best < m; });
  record.freq = frequencies[peakIndex];
  record.value = values[peakIndex];
  return peakIndex;
}

}  // namespace

double MagnitudeDb(const MarkerRecord& record) { return SampleDb(record.value); }

MarkerRecord FindPeak(const double* frequencies, const Complex* values, std::size_t count) {
  MarkerRecord record;
  if (count == 0) return record;
  const std::size_t peakIndex = PeakOf(frequencies, values, count, record);
  const double peakDb = MagnitudeDb(record);
  const long lower = ClosestToLevel(values, 0, peakIndex, peakDb);
  if (lower >= 0) {
    record.lowerValue = values[lower];
    record.lowerFreq = frequencies[lower];
  }
  const long upper = ClosestToLevel(values, peakIndex + 1, count, peakDb);
  if (upper >= 0) {
    record.upperValue = values[upper];
    record.upperFreq = frequencies[upper];
  }
  return record;
}

MarkerRecord FindPeakInterpolated(const double* frequencies, const Complex* values, std::size_t count) {
  MarkerRecord record;
  if (count == 0) return record;
  const std::size_t peakIndex = PeakOf(frequencies, values, count, record);
  const double peakDb = MagnitudeDb(record);
  if (!std::isfinite(peakDb)) return record;
  CrossingOf(frequencies, values, count, peakIndex, -1, peakDb - 3, record.lowerFreq, record.lowerValue);
  CrossingOf(frequencies, values, count, peakIndex, +1, peakDb - 3, record.upperFreq, record.upperValue);
  return record;
}

MarkerRecord FindMinimum(const double* frequencies, const Complex* values, std::size_t count) {
  MarkerRecord record;
  if (count == 0) return record;
  const std::size_t found = ExtremeIndex(values, count, [](double best, double m) { return best > m; });
  record.freq = frequencies[found];
  record.value = values[found];
  return record;
}

MarkerRecord FindNearestFrequency(double frequency, const double* frequencies, const Complex* values,
                                  std::size_t count) {
  MarkerRecord record;
  double best = 1e11;
  for (std::size_t i = 0; i < count; ++i) {
    const double d = std::fabs(ToFloat(frequencies[i] - frequency));
    if (best > d) {
      best = d;
      record.freq = frequencies[i];
      record.value = values[i];
    }
  }
  return record;
}

}  // namespace quorlin
