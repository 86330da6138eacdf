/*
 * Feeds short hand-made traces to the marker searches and compares the returned records with
 * samples or crossings worked out by hand. The searches take parallel frequency and value arrays
 * with a count and return one record: the point found and, for the peak searches, a point 3 dB
 * down on either side. A side without one stays zero, so absence is checked as well as position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/conversions.h"
#include "analysis/marker_search.h"

namespace quorlin::test {
namespace {

// A trace given as levels in dB; each value is turned by a different phase
// so only its magnitude can matter.
struct Trace {
  std::vector<double> freqs;
  std::vector<Complex> values;

  // Turns dB into amplitude as 10^(dB/20), so -20 becomes 0.1. Sample i sits at 1 GHz + i MHz, and
  // both vectors grow together, so one index serves both. No finite level stands for zero
  // amplitude; tests that need it overwrite the values.
  static Trace FromDb(const std::vector<double>& levels) {
    Trace t;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const double m = std::pow(10.0, levels[i] / 20.0);
      const double phase = 0.3 * static_cast<double>(i);
      t.freqs.push_back(1e9 + 1e6 * static_cast<double>(i));
      t.values.push_back({m * std::cos(phase), m * std::sin(phase)});
    }
    return t;
  }
  MarkerRecord Peak() const { return FindPeak(freqs.data(), values.data(), values.size()); }
  MarkerRecord Interpolated() const { return FindPeakInterpolated(freqs.data(), values.data(), values.size()); }
};

bool IsZero(const MarkerRecord& r) {
  return r.freq == 0 && r.value == Complex{} && r.lowerValue == Complex{} && r.lowerFreq == 0 &&
         r.upperValue == Complex{} && r.upperFreq == 0;
}

TEST(MarkerSearch, MagnitudeDb) {
  struct Row {
    Complex value;
    double expected;
  };
  // Worked values of 20 * log10(|v|): |0.1| gives -20, |-10i| = 10 gives 20, and |3 + 4i| is 5.
  const Row rows[] = {{{0.1, 0}, -20}, {{0, -10}, 20}, {{3, 4}, 20 * std::log10(5.0)}, {{1, 0}, 0}};
  for (const Row& r : rows) {
    MarkerRecord record;
    record.value = r.value;
    EXPECT_DOUBLE_EQ(MagnitudeDb(record), r.expected);
  }
  // log10 of zero is minus infinity, so an empty record reads as lower than any real level instead
  // of as 0 dB.
  EXPECT_EQ(MagnitudeDb(MarkerRecord{}), -INFINITY);
}

TEST(MarkerSearch, PeakAndItsMinus3dBPoints) {
  constexpr int kNone = -1;
  struct Row {
    std::string name;
    std::vector<double> levelsDb;
    int peak, lower, upper;
  };
  // The -3 dB point here is the sample whose level is nearest to peak - 3, sought separately on
  // each side. In the first row -2.5 (0.5 off) beats -4 (1 off) on the left, and -3.2 (0.2 off)
  // beats -1 on the right. Levels of -150 and -120 are 147 and 117 dB off, past the limit. Ties go
  // to the lower index, so a lower-side tie picks the sample farther from the peak.
  const Row rows[] = {
      {"smooth single peak", {-20, -10, -4, -2.5, 0, -1, -3.2, -6, -12}, 4, 3, 6},
      {"peak at the first point", {0, -2, -3.1, -5}, 0, kNone, 2},
      {"peak at the last point", {-5, -2.9, -1, 0}, 3, 1, kNone},
      {"nothing within 100 dB of the -3 dB level", {-150, 0, -120}, 1, kNone, kNone},
      {"equally close: the first wins", {-3.5, -2.5, 0, -2.5, -3.5}, 2, 0, 3},
      // 1e-12 dB apart is a tie once rounded to 32-bit floats.
      {"tie after float rounding", {-2.5 + 1e-12, -3.5, 0}, 2, 0, kNone},
      {"single point", {-7}, 0, kNone, kNone},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Trace t = Trace::FromDb(r.levelsDb);
    const MarkerRecord m = t.Peak();
    EXPECT_EQ(m.freq, t.freqs[static_cast<std::size_t>(r.peak)]);
    EXPECT_EQ(m.value, t.values[static_cast<std::size_t>(r.peak)]);
    if (r.lower == kNone) {
      EXPECT_EQ(m.lowerFreq, 0);
      EXPECT_EQ(m.lowerValue, Complex{});
    } else {
      EXPECT_EQ(m.lowerFreq, t.freqs[static_cast<std::size_t>(r.lower)]);
      EXPECT_EQ(m.lowerValue, t.values[static_cast<std::size_t>(r.lower)]);
    }
    if (r.upper == kNone) {
      EXPECT_EQ(m.upperFreq, 0);
      EXPECT_EQ(m.upperValue, Complex{});
    } else {
      EXPECT_EQ(m.upperFreq, t.freqs[static_cast<std::size_t>(r.upper)]);
      EXPECT_EQ(m.upperValue, t.values[static_cast<std::size_t>(r.upper)]);
    }
  }
}

// |1| and |i| are both 1; keeping a later equal maximum would return frequency 4 instead of 2.
TEST(MarkerSearch, EqualMaximaTakeTheFirst) {
  const double freqs[] = {1, 2, 3, 4};
  const Complex values[] = {{0.5, 0}, {1, 0}, {0.9, 0}, {0, 1}};
  const MarkerRecord m = FindPeak(freqs, values, 4);
  EXPECT_EQ(m.freq, 2);
  EXPECT_EQ(m.value, (Complex{1, 0}));
}

TEST(MarkerSearch, UnreadSlotHasNoMinus3dBPoints) {
  const double freqs[] = {1e9, 2e9, 3e9};
  const Complex values[3] = {};
  // The peak is still the first sample, but 3 dB below its level of minus infinity is minus
  // infinity again, so no sample can be measured against it.
  const MarkerRecord m = FindPeak(freqs, values, 3);
  EXPECT_EQ(m.freq, 1e9);
  EXPECT_EQ(MagnitudeDb(m), -INFINITY);
  EXPECT_EQ(m.upperFreq, 0);
  EXPECT_EQ(m.lowerFreq, 0);
}

// Frequencies 1 GHz + i MHz: the crossings are checked by hand in MHz above 1 GHz.
TEST(MarkerSearch, InterpolatedMinus3dBPoints) {
  // NAN marks a missing side because 0 is a real position: the second row crosses at 0 MHz. In the
  // third row the peak is at 3; going left, 0 to -5 dB crosses at 3/5 of the step, 2.4, and going
  // right, -1 to -6 crosses at 2/5, 4.4. The farther fall to -9 must not count.
  struct Row {
    const char* name;
    std::vector<double> levels;
    double lowerMhz, upperMhz;  // NAN: no point on that side
  } rows[] = {
      // Lower: 0 dB at 2, -4 dB at 1: 3/4 of the way. Upper: -2 at 3, -8 at 4: 1/6 of the way.
      {"between samples", {-10, -4, 0, -2, -8}, 1.25, 3 + 1.0 / 6},
      {"on a sample", {-3, 0, -3}, 0, 2},
      {"the first crossing going out from the peak", {-9, -1, -5, 0, -1, -6, -1}, 2.4, 4.4},
      {"a flat slope never 3 dB down", {0, -0.5, -1, -1.5, -2, -2.5}, NAN, NAN},
      {"rising to the last point", {-9, -6, -3.5, 0}, 3 - 3.0 / 3.5, NAN},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Trace t = Trace::FromDb(r.levels);
    const MarkerRecord m = t.Interpolated();
    EXPECT_EQ(m.freq, t.Peak().freq);
    EXPECT_EQ(m.value, t.Peak().value);
    const double levelDb = MagnitudeDb(m) - 3;
    for (const auto& [mhz, freq, value] : {std::tuple{r.lowerMhz, m.lowerFreq, m.lowerValue},
                                           std::tuple{r.upperMhz, m.upperFreq, m.upperValue}}) {
      if (std::isnan(mhz)) {
        EXPECT_EQ(freq, 0.0);
        EXPECT_EQ(value, Complex{});
      } else {
        EXPECT_NEAR((freq - 1e9) / 1e6, mhz, 1e-9);
        // Neighbouring samples differ by 0.3 rad in phase, so a straight-line mix of the two
        // complex values would generally miss this level.
        EXPECT_NEAR(20 * std::log10(Magnitude(value)), levelDb, 1e-9);
      }
    }
  }
  EXPECT_TRUE(IsZero(Trace{}.Interpolated()));
  Trace zeros = Trace::FromDb({0, 0, 0});
  for (Complex& v : zeros.values) v = {};
  const MarkerRecord none = zeros.Interpolated();
  EXPECT_EQ(none.lowerFreq, 0.0);
  EXPECT_EQ(none.upperFreq, 0.0);
}

TEST(MarkerSearch, Minimum) {
  struct Row {
    std::string name;
    std::vector<Complex> values;
    double expectedFreq;
  };
  const Row rows[] = {
      {"in the middle", {{1, 0}, {0, 0.2}, {0.5, 0}}, 2},
      {"ties keep the earliest", {{1, 0}, {0, 0.2}, {0.2, 0}, {-0.2, 0}}, 2},
      {"first point", {{0, 0}, {1, 0}}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<double> freqs;
    // Frequencies run 1, 2, 3, so the expected frequency minus one is also the sample's index.
    for (std::size_t i = 0; i < r.values.size(); ++i) freqs.push_back(static_cast<double>(i + 1));
    const MarkerRecord m = FindMinimum(freqs.data(), r.values.data(), r.values.size());
    EXPECT_EQ(m.freq, r.expectedFreq);
    EXPECT_EQ(m.value, r.values[static_cast<std::size_t>(r.expectedFreq) - 1]);
    EXPECT_EQ(m.lowerFreq, 0);
    EXPECT_EQ(m.upperFreq, 0);
  }
}

TEST(MarkerSearch, NearestFrequency) {
  struct Row {
    std::string name;
    std::vector<double> freqs;
    double request;
    int expected;  // -1: a zero record
  };
  // In the rounding row the distances are 2e9 + 10 and 2e9; floats near 2e9 are 128 apart, so both
  // become 2e9. A NaN request makes every distance NaN, and ordered comparisons with NaN are
  // false, so no point counts as near.
  const Row rows[] = {
      {"equally near: the first", {1.4985e9, 1.5015e9}, 1.5e9, 0},
      {"nearest in the middle", {1e9, 2e9, 3e9}, 2.2e9, 1},
      {"exact hit", {1e9, 2e9, 3e9}, 3e9, 2},
      // 2e9 and 2e9 + 10 are the same 32-bit float: a tie, the first wins.
      {"tie after float rounding", {2e9 + 10, 2e9}, 0, 0},
      {"nothing within 1e11 Hz", {1e9, 2e9}, 5e11, -1},
      // 1e11 as a float is 99999997952, just inside the limit.
      {"1e11 away rounds inside", {0}, 1e11, 0},
      {"just beyond 1e11", {0}, 1.000001e11, -1},
      {"NaN request", {1e9}, NAN, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<Complex> values;
    for (std::size_t i = 0; i < r.freqs.size(); ++i) values.push_back({0.1 * static_cast<double>(i + 1), -1});
    const MarkerRecord m = FindNearestFrequency(r.request, r.freqs.data(), values.data(), values.size());
    if (r.expected < 0) {
      EXPECT_TRUE(IsZero(m));
    } else {
      EXPECT_EQ(m.freq, r.freqs[static_cast<std::size_t>(r.expected)]);
      EXPECT_EQ(m.value, values[static_cast<std::size_t>(r.expected)]);
      EXPECT_EQ(m.lowerFreq, 0);
      EXPECT_EQ(m.upperFreq, 0);
    }
  }
}

TEST(MarkerSearch, NoPointsGiveZeroRecords) {
  // Null arrays prove nothing is read.
  EXPECT_TRUE(IsZero(FindPeak(nullptr, nullptr, 0)));
  EXPECT_TRUE(IsZero(FindMinimum(nullptr, nullptr, 0)));
  EXPECT_TRUE(IsZero(FindNearestFrequency(1e9, nullptr, nullptr, 0)));
}

}  // namespace
}  // namespace quorlin::test
