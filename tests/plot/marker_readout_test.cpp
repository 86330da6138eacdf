// The mouse marker's readout, with values checkable by hand: a matched load
// reads 50 ohms and VSWR 1, a reflection of 1/3 reads 100 ohms and VSWR 2.

#include "plot/marker_readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorlin::test {
namespace {

using namespace quorlin::plot;

// Three points at 1, 2 and 3 GHz.
TwoPort ThreePoints() {
  // Reflections are picked for round results from 50 (1 + r) / (1 - r): 0 gives 50 ohms, 1/3 gives
  // 100, -1/3 gives 25, and 1 is an open. All three nonzero thirds have VSWR (1 + 1/3) / (1 - 1/3)
  // = 2.
  TwoPort d;
  d.frequencies = {1e9, 2e9, 3e9};
  d.sparams[kS11] = {{0, 0}, {1.0 / 3, 0}, {0, -1.0 / 3}};
  d.sparams[kS21] = {{10, 0}, {0, 1}, {-0.5, 0}};
  d.sparams[kS12] = {{0.1, 0}, {0.1, 0}, {0.1, 0}};
  d.sparams[kS22] = {{-1.0 / 3, 0}, {1, 0}, {0, 0}};
  return d;
}

// Frequencies outside the sweep take the end sample, and 1.5 GHz, halfway between two samples,
// takes the lower. The reading carries the sample's own frequency, not the one asked for. No
// samples, or a frequency that is not a number, gives no reading.
TEST(MarkerReadout, ReadsTheNearestSample) {
  const TwoPort d = ThreePoints();
  const struct {
    double hz;
    std::size_t index;
  } rows[] = {{0, 0}, {1.4e9, 0}, {1.5e9, 0}, {1.6e9, 1}, {2.9e9, 2}, {1e12, 2}};
  for (const auto& row : rows) {
    const std::optional<MarkerReading> r = ReadMarker(d, row.hz);
    ASSERT_TRUE(r) << row.hz;
    EXPECT_EQ(r->index, row.index) << row.hz;
    EXPECT_EQ(r->hz, d.frequencies[row.index]);
  }
  EXPECT_FALSE(ReadMarker(TwoPort{}, 1e9));
  EXPECT_FALSE(ReadMarker(d, std::nan("")));
}

TEST(MarkerReadout, LevelsPhasesImpedancesAndVswr) {
  const TwoPort d = ThreePoints();
  const MarkerReading at1 = *ReadMarker(d, 1e9);
  // All four traces are present, so kS11 to kS22 can serve as positions in the list below.
  ASSERT_EQ(at1.traces.size(), 4u);
  // Compared exactly: a reflection of 0 leaves nothing to round. The thirds further down need a
  // tolerance.
  EXPECT_EQ(at1.traces[kS11].impedance->real, 50);
  EXPECT_EQ(at1.traces[kS11].impedance->imag, 0);
  EXPECT_EQ(*at1.traces[kS11].vswr, 1);
  EXPECT_DOUBLE_EQ(at1.traces[kS21].db, 20);
  EXPECT_FALSE(at1.traces[kS21].impedance) << "transmission has no impedance";
  EXPECT_NEAR(at1.traces[kS22].impedance->real, 25, 1e-12);
  EXPECT_NEAR(*at1.traces[kS22].vswr, 2, 1e-12);
  EXPECT_EQ(FormatMarkerReading(at1),
            "1 GHz: S11 -\u221e dB, 0.0\u00b0, 50.00 + j0.00 \u03a9, VSWR 1.00; S21 20.00 dB, 0.0\u00b0; "
            "S12 -20.00 dB, 0.0\u00b0; S22 -9.54 dB, 180.0\u00b0, 25.00 + j0.00 \u03a9, VSWR 2.00");

  const MarkerReading at2 = *ReadMarker(d, 2e9);
  EXPECT_NEAR(at2.traces[kS11].impedance->real, 100, 1e-12);
  EXPECT_NEAR(*at2.traces[kS11].vswr, 2, 1e-12);
  EXPECT_DOUBLE_EQ(at2.traces[kS21].degrees, 90);
  // An open: no finite impedance, no finite VSWR.
  EXPECT_TRUE(std::isinf(at2.traces[kS22].impedance->real));
  // The reflection is 1, so 1 - r is 0 in both formulas. The text must show the infinity sign for
  // each.
  EXPECT_TRUE(std::isinf(*at2.traces[kS22].vswr));
  EXPECT_NE(FormatMarkerReading(at2).find("S22 0.00 dB, 0.0\u00b0, \u221e + j\u221e \u03a9, VSWR \u221e"),
            std::string::npos)
      << FormatMarkerReading(at2);

  // A capacitive load reads a negative reactance: 50 (1 - j/3) / (1 + j/3) = 40 - j30.
  const MarkerReading at3 = *ReadMarker(d, 3e9);
  EXPECT_NEAR(at3.traces[kS11].impedance->real, 40, 1e-12);
  EXPECT_NEAR(at3.traces[kS11].impedance->imag, -30, 1e-12);
  EXPECT_NE(FormatMarkerReading(at3).find("S11 -9.54 dB, -90.0\u00b0, 40.00 - j30.00 \u03a9, VSWR 2.00"),
            std::string::npos)
      << FormatMarkerReading(at3);
}

TEST(MarkerReadout, OnePortAndShortTracesReadWhatTheyHold) {
  TwoPort d = ThreePoints();
  // The port count decides: the other three traces still hold samples but are left out of the
  // reading.
  d.ports = 1;
  EXPECT_EQ(ReadMarker(d, 1e9)->traces.size(), 1u);
  d = ThreePoints();
  d.sparams[kS12].clear();  // a live sweep holds one trace
  // The marker at 2 GHz is at index 1, past this trace's single sample, so the trace is left out
  // rather than read beyond its end.
  d.sparams[kS22].resize(1);
  const MarkerReading r = *ReadMarker(d, 2e9);
  ASSERT_EQ(r.traces.size(), 2u);
  // With traces left out, a position in the list no longer tells which one it is, so sparam has
  // to.
  EXPECT_EQ(r.traces[0].sparam, kS11);
  EXPECT_EQ(r.traces[1].sparam, kS21);
}

}  // namespace
}  // namespace quorlin::test
