/*
 * Tests the arithmetic behind the plots without drawing anything: axis ranges, ticks and labels,
 * decibels and phase, and the geometry of the Smith chart. Tables of named cases pin exact
 * results, while loops over many spans, traces and impedances check rules that must hold whatever
 * the numbers, such as axis ends falling on ticks or curves staying in the unit disc. Chart
 * geometry is tested in the reflection plane, where the rim has radius 1 and the imaginary axis
 * points up; SmithToPixel alone turns that into pixels.
 */
#include "plot/plot_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace quorlin::test {
namespace {

using namespace quorlin::plot;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Not constexpr, because std::nan is an ordinary run-time function in the standards before C++23.
const double kNaN = std::nan("");

std::vector<std::string> Labels(const Axis& axis) {
  std::vector<std::string> labels;
  for (const Tick& t : axis.ticks) labels.push_back(t.label);
  return labels;
}

// The ends and the step are in hertz, the labels in the chosen unit: a step of 0.5e9 goes with
// labels "0.5", "1.0" and so on.
struct FrequencyCase {
  const char* name;
  double lo;
  double hi;
  const char* unit;
  double step;
  std::vector<std::string> labels;
};

void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << c.name; }

class FrequencyAxisTest : public testing::TestWithParam<FrequencyCase> {};

TEST_P(FrequencyAxisTest, PicksUnitStepAndLabels) {
  const FrequencyCase& c = GetParam();
  const Axis axis = FrequencyAxis(c.lo, c.hi);
  EXPECT_EQ(axis.unit, c.unit);
  EXPECT_DOUBLE_EQ(axis.step, c.step);
  EXPECT_EQ(Labels(axis), c.labels);
  // The ends are sorted but not rounded outwards: the axis starts and stops exactly at the data,
  // and the Reversed case must come out like its ascending twin.
  EXPECT_DOUBLE_EQ(axis.lo, std::min(c.lo, c.hi));
  EXPECT_DOUBLE_EQ(axis.hi, std::max(c.lo, c.hi));
  // Ticks may pass an end by a millionth of a step, since a multiple of the step can round to just
  // beyond it.
  for (const Tick& t : axis.ticks) {
    EXPECT_GE(t.value, axis.lo - 1e-6 * axis.step);
    EXPECT_LE(t.value, axis.hi + 1e-6 * axis.step);
  }
}

// The step also sets the decimals of the labels. From 0.95 to 1.05 GHz the step is 0.02 GHz, so
// the ticks are the multiples 0.96 to 1.04 with two decimals, and neither end gets one. From 10
// MHz to 40 GHz the first tick is 5, as 0 lies below the start.
INSTANTIATE_TEST_SUITE_P(
    Ranges, FrequencyAxisTest,
    testing::Values(
        FrequencyCase{"OneToTenHz", 1, 10, "Hz", 1, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        FrequencyCase{"ThreeHundredKHzToThreeGHz", 300e3, 3e9, "GHz", 0.5e9,
                      {"0.5", "1.0", "1.5", "2.0", "2.5", "3.0"}},
        FrequencyCase{"TenMHzToFortyGHz", 10e6, 40e9, "GHz", 5e9, {"5", "10", "15", "20", "25", "30", "35", "40"}},
        FrequencyCase{"KHzBand", 1e3, 9e3, "kHz", 1e3, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        FrequencyCase{"NarrowAroundOneGHz", 0.95e9, 1.05e9, "GHz", 0.02e9,
                      {"0.96", "0.98", "1.00", "1.02", "1.04"}},
        FrequencyCase{"MHzBand", 45e6, 500e6, "MHz", 50e6,
                      {"50", "100", "150", "200", "250", "300", "350", "400", "450", "500"}},
        FrequencyCase{"Reversed", 3e9, 300e3, "GHz", 0.5e9, {"0.5", "1.0", "1.5", "2.0", "2.5", "3.0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Equal, NaN and infinite ends must still give an axis with some width and a bounded number of
// ticks. Near 1e18 doubles are 128 apart, so that pair has no value between its ends; from -1e308
// to 1e308 the span is 2e308, more than a double holds.
TEST(FrequencyAxis, DegenerateRangesStillGiveTicks) {
  // The last two: beyond 2^53 neighbouring ticks share one double, and a
  // span that overflows; both once looped without end.
  for (auto [lo, hi] : {std::pair{1e9, 1e9}, std::pair{0.0, 0.0}, std::pair{kNaN, 1e9}, std::pair{-kInf, kInf},
                        std::pair{1e18, 1e18 + 128}, std::pair{-1e308, 1e308}}) {
    const Axis axis = FrequencyAxis(lo, hi);
    // Also fails when an end is NaN, as a comparison with NaN is false.
    EXPECT_LT(axis.lo, axis.hi) << lo << " " << hi;
    EXPECT_FALSE(axis.ticks.empty()) << lo << " " << hi;
    EXPECT_LE(axis.ticks.size(), 64u) << lo << " " << hi;
  }
}

TEST(NiceStep, FourToTenTicksOfOneTwoFiveOverManySpans) {
  for (double lo : {0.0, 1.0, 3e5, 1e7, 45e6}) {
    // Growing the span by 37 % a time spreads the cases unevenly over the decades, so they do not
    // keep meeting the same mantissa.
    for (double span = 1.3; span < 5e10; span *= 1.37) {
      const double hi = lo + span;
      const double step = NiceStep(lo, hi);
      // Divides out the power of ten: a step of 2e7 has a logarithm of 7.30, floor 7, mantissa 2.
      // The 1e-9 keeps an exact power of ten from falling into the decade below when its logarithm
      // rounds down.
      const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
      EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
          << step;
      // Counted on the finished axis, so this ties NiceStep to the way FrequencyAxis places its
      // ticks.
      const size_t count = FrequencyAxis(lo, hi).ticks.size();
      EXPECT_GE(count, 4u) << lo << ".." << hi;
      EXPECT_LE(count, 10u) << lo << ".." << hi;
    }
  }
}

TEST(FormatText, FixedAndFrequency) {
  // A value that rounds to zero loses its minus sign. In the next check -1.25 is exact in binary,
  // and the tie goes to the even digit, giving -1.2.
  EXPECT_EQ(FormatLabel(-0.001, 2), "0.00");
  EXPECT_EQ(FormatLabel(-1.25, 1), "-1.2");
  EXPECT_EQ(FormatLabel(-kInf, 2), "-inf");
  EXPECT_EQ(FormatFrequency(1e9), "1 GHz");
  // Frequencies keep the digits they need and drop trailing zeros, unlike axis labels, whose
  // decimals are fixed.
  EXPECT_EQ(FormatFrequency(1.0025e9), "1.0025 GHz");
  EXPECT_EQ(FormatFrequency(951.25e6), "951.25 MHz");
  EXPECT_EQ(FormatFrequency(950e3), "950 kHz");
  EXPECT_EQ(FormatFrequency(12.5), "12.5 Hz");
  EXPECT_EQ(FormatFrequency(0), "0 Hz");
  EXPECT_EQ(FormatFrequency(40e9), "40 GHz");
}

struct ValueCase {
  const char* name;
  Complex z;
  double db;
  double degrees;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class ValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueTest, DecibelsAndPhase) {
  const ValueCase& c = GetParam();
  // Infinities are compared for equality, because the difference of two equal infinities is NaN
  // and lies within no tolerance.
  if (std::isinf(c.db)) {
    EXPECT_EQ(Decibels(c.z), c.db);
  } else {
    EXPECT_NEAR(Decibels(c.z), c.db, 1e-9);
  }
  EXPECT_NEAR(PhaseDegrees(c.z), c.degrees, 1e-9);
}

// The phase runs up to and including +180 but never gives -180: for -1 with a negative zero
// imaginary part, atan2 alone would return -180. Two negative zeros would give -180 as well, yet
// zero has to report phase 0. For 3 + 4j the magnitude is 5, thus 13.98 dB.
INSTANTIATE_TEST_SUITE_P(Values, ValueTest,
                         testing::Values(ValueCase{"One", {1, 0}, 0, 0},
                                         ValueCase{"ThreeFourFive", {3, 4}, 20 * std::log10(5.0), 53.13010235415598},
                                         ValueCase{"TenthOnJ", {0, 0.1}, -20, 90},
                                         ValueCase{"MinusJ", {0, -1}, 0, -90},
                                         ValueCase{"MinusOneIsPlus180", {-1, 0}, 0, 180},
                                         ValueCase{"MinusOneNegativeZeroIsPlus180", {-1, -0.0}, 0, 180},
                                         ValueCase{"ZeroIsMinusInfinity", {0, 0}, -kInf, 0},
                                         ValueCase{"NegativeZero", {-0.0, -0.0}, -kInf, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClampToAxis, InfinitiesSitOnTheEnds) {
  EXPECT_EQ(ClampToAxis(-kInf, -60, 0), -60);
  EXPECT_EQ(ClampToAxis(kInf, -60, 0), 0);
  EXPECT_EQ(ClampToAxis(-80, -60, 0), -60);
  EXPECT_EQ(ClampToAxis(-12.5, -60, 0), -12.5);
  // NaN passes through instead of landing on an end, so a missing value cannot pass for a real one
  // at the edge of the axis.
  EXPECT_TRUE(std::isnan(ClampToAxis(kNaN, -60, 0)));
}

// The traces go in as pointers and share one range. Infinite and NaN values do not stretch it, but
// a minus infinity asks for an extra step below the lowest finite value, so that its clamped point
// stays apart from the real data.
TEST(AutoDbRange, CoversFiniteValuesAndLeavesRoomForMinusInfinity) {
  const std::vector<double> filter{-40.2, -3.1, -0.4, -3.2, -41.7};
  const std::vector<double> withZero{-12.0, -kInf, -20.0};
  const std::vector<double> onlyZero{-kInf, -kInf};
  const std::vector<double> flat{-6.0, -6.0};
  const std::vector<double> withNaN{kNaN, -10.0, kNaN, 3.0};

  Range r = AutoDbRange({&filter});
  EXPECT_LE(r.lo, -41.7);
  EXPECT_GE(r.hi, -0.4);
  // With a step of 5, -41.7 goes down to -45 and -0.4 goes up to 0.
  EXPECT_EQ(r.lo, -45);
  EXPECT_EQ(r.hi, 0);

  r = AutoDbRange({&withZero});
  EXPECT_LT(r.lo, -20.0);  // a step below the lowest finite value
  EXPECT_EQ(r.lo, -21);
  EXPECT_EQ(r.hi, -12);

  // Without a finite value there is nothing to measure, and the range falls back to -60 to 0 dB.
  r = AutoDbRange({&onlyZero});
  EXPECT_EQ(r.lo, -60);
  EXPECT_EQ(r.hi, 0);

  // A flat trace has no span, so the range is widened on both sides.
  r = AutoDbRange({&flat});
  EXPECT_LT(r.lo, -6.0);
  EXPECT_GT(r.hi, -6.0);

  r = AutoDbRange({&withNaN, &filter});
  EXPECT_LE(r.lo, -41.7);
  EXPECT_GE(r.hi, 3.0);
  EXPECT_TRUE(std::isfinite(r.lo) && std::isfinite(r.hi));
}

TEST(AutoDbRange, EndsAreTicksOfTheAxis) {
  const std::vector<std::vector<double>> traces{
      {-6.0206, -6.0206}, {-41.7, -0.4}, {-11.02, -1.02}, {0.3, 9.99}, {-120.5, -3.3}, {-kInf, -99.0, -1.5}};
  for (int maxTicks : {4, 7, 10}) {
    for (const std::vector<double>& trace : traces) {
      const Range r = AutoDbRange({&trace}, maxTicks);
      // The same tick limit must go to both calls. ValueAxis works out its step again from the
      // range, and another limit could choose a step whose multiples miss the ends.
      const Axis axis = ValueAxis(r.lo, r.hi, maxTicks);
      ASSERT_FALSE(axis.ticks.empty());
      EXPECT_DOUBLE_EQ(axis.ticks.front().value, r.lo) << trace.back() << " " << maxTicks;
      EXPECT_DOUBLE_EQ(axis.ticks.back().value, r.hi) << trace.back() << " " << maxTicks;
      EXPECT_LE(axis.ticks.size(), static_cast<size_t>(maxTicks));
    }
  }
}

// A marker drawn at the highest or lowest value needs room inside the axis.
TEST(AutoDbRange, HeadroomKeepsTheExtremesOffTheEnds) {
  const std::vector<std::vector<double>> traces{{-3.0, 20.0}, {-40.0, 0.0}, {-41.7, -0.4}, {-kInf, -10.0, 10.0}};
  for (const double headroom : {0.0, 0.05, 0.2}) {
    for (const std::vector<double>& trace : traces) {
      SCOPED_TRACE(testing::Message() << headroom << " " << trace.back());
      const Range r = AutoDbRange({&trace}, 8, headroom);
      double lo = kInf;
      double hi = -kInf;
      for (double v : trace)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
      // Headroom is a share of the finished range, not of the data. For data from -3 to 20 and 5
      // %, a range of -5 to 25 would do: it needs 1.5 at each end and leaves 2 below and 5 above.
      const double span = r.hi - r.lo;
      EXPECT_GE(r.hi - hi, headroom * span - 1e-9);
      EXPECT_GE(lo - r.lo, headroom * span - 1e-9);
      const Axis axis = ValueAxis(r.lo, r.hi, 8);
      EXPECT_DOUBLE_EQ(axis.ticks.front().value, r.lo);
      EXPECT_DOUBLE_EQ(axis.ticks.back().value, r.hi);
    }
  }
  // Without headroom a peak on a tick is the top of the axis; with it, it is not.
  const std::vector<double> onTick{-3.0, 20.0};
  EXPECT_EQ(AutoDbRange({&onTick}, 8).hi, 20.0);
  EXPECT_GT(AutoDbRange({&onTick}, 8, 0.05).hi, 20.0);
}

TEST(PhaseAxis, FortyFiveDegreeTicks) {
  const Axis axis = PhaseAxis();
  EXPECT_EQ(Labels(axis), (std::vector<std::string>{"-180", "-135", "-90", "-45", "0", "45", "90", "135", "180"}));
}

struct SmithCase {
  const char* name;
  Complex gamma;
  double x;  // pixels, chart centred at (200, 100) with radius 50
  double y;
};

void PrintTo(const SmithCase& c, std::ostream* os) { *os << c.name; }

class SmithMappingTest : public testing::TestWithParam<SmithCase> {};

// Pixel rows grow downwards, so the imaginary part is subtracted: 0.3 + 0.4j lands at 200 + 0.3 *
// 50 = 215 and 100 - 0.4 * 50 = 80.
TEST_P(SmithMappingTest, ReflectionToPixel) {
  const SmithCase& c = GetParam();
  const ChartPoint p = SmithToPixel(c.gamma, 200, 100, 50);
  EXPECT_DOUBLE_EQ(p.x, c.x);
  EXPECT_DOUBLE_EQ(p.y, c.y);
}

INSTANTIATE_TEST_SUITE_P(Points, SmithMappingTest,
                         testing::Values(SmithCase{"MatchAtCentre", {0, 0}, 200, 100},
                                         SmithCase{"OpenAtRightEdge", {1, 0}, 250, 100},
                                         SmithCase{"JAtTop", {0, 1}, 200, 50},
                                         SmithCase{"ShortAtLeftEdge", {-1, 0}, 150, 100},
                                         SmithCase{"MinusJAtBottom", {0, -1}, 200, 150},
                                         SmithCase{"HalfInductive", {0.3, 0.4}, 215, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

// Signed: negative inside the circle, zero on it, positive outside.
double DistanceToCircle(Complex g, const Circle& c) {
  return std::hypot(g.real - c.cx, g.imag - c.cy) - c.radius;
}

TEST(SmithCircles, ImpedancesLieOnTheirCircles) {
  const Circle unitResistance = ResistanceCircle(1);
  EXPECT_DOUBLE_EQ(DistanceToCircle({0, 0}, unitResistance), 0);  // r = 1 passes through the centre
  EXPECT_DOUBLE_EQ(DistanceToCircle({1, 0}, unitResistance), 0);
  const Circle zero = ResistanceCircle(0);
  EXPECT_DOUBLE_EQ(zero.cx, 0);
  EXPECT_DOUBLE_EQ(zero.radius, 1);  // r = 0 is the rim

  // A constant resistance r and a constant reactance x each give a circle, and the reflection of r
  // + jx must lie on both. Zero reactance is left out of the second check, as its circle
  // degenerates into the real axis. With r at or above 0 the point cannot leave the unit disc.
  for (double r : {0.0, 0.2, 0.5, 1.0, 2.0, 5.0}) {
    for (double x : {-5.0, -1.0, -0.3, 0.0, 0.5, 2.0, 10.0}) {
      const Complex g = NormalisedImpedanceToGamma({r, x});
      EXPECT_NEAR(DistanceToCircle(g, ResistanceCircle(r)), 0, 1e-12) << r << " " << x;
      if (x != 0) {
        EXPECT_NEAR(DistanceToCircle(g, ReactanceCircle(x)), 0, 1e-12) << r << " " << x;
      }
      EXPECT_LE(std::hypot(g.real, g.imag), 1 + 1e-12);
    }
  }
  // +j1 reactance is the upper half: the point z = j maps to gamma = j.
  const Complex j = NormalisedImpedanceToGamma({0, 1});
  EXPECT_NEAR(j.real, 0, 1e-15);
  EXPECT_NEAR(j.imag, 1, 1e-15);
}

// The arc runs from the rim at infinity to the rim at jx through the chart,
// so no clipping is needed to draw it.
TEST(SmithCircles, ReactanceArcsLieInsideTheChart) {
  for (double magnitude : SmithReactances()) {
    for (double x : {magnitude, -magnitude}) {
      SCOPED_TRACE(x);
      const Arc arc = ReactanceArc(x);
      // Angles here turn counterclockwise with the imaginary axis up, which fixes the sign of
      // spanDegrees. For x = 1 the circle has centre (1, 1) and radius 1, and the arc is the
      // quarter from (1, 0) to (0, 1).
      auto at = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return Complex{arc.circle.cx + arc.circle.radius * std::cos(a), arc.circle.cy + arc.circle.radius * std::sin(a)};
      };
      const Complex start = at(arc.startDegrees);
      const Complex end = at(arc.startDegrees + arc.spanDegrees);
      const Complex rim = NormalisedImpedanceToGamma({0, x});
      EXPECT_NEAR(start.real, 1, 1e-12);
      EXPECT_NEAR(start.imag, 0, 1e-12);
      EXPECT_NEAR(end.real, rim.real, 1e-12);
      EXPECT_NEAR(end.imag, rim.imag, 1e-12);
      // Both ends lie on the rim, where the strict comparison would fail, so just the 19 points
      // between them are tested.
      for (int step = 1; step < 20; ++step) {
        const Complex g = at(arc.startDegrees + arc.spanDegrees * step / 20);
        EXPECT_LT(std::hypot(g.real, g.imag), 1.0) << step;
      }
    }
  }
}

double Radius(ChartPoint p) { return std::hypot(p.x, p.y); }

// The Smith chart's curves are cut at the rim: what is kept lies in the disc,
// and a piece that leaves or enters it ends on the rim where the line crosses.
TEST(CutToUnitDisc, KeepsWhatLiesInsideAndEndsOnTheRim) {
  const double big = std::numeric_limits<double>::max();
  struct Row {
    const char* name;
    std::vector<ChartPoint> line;
    std::vector<std::vector<ChartPoint>> pieces;
  };
  // The diagonal from the centre meets the rim at this value in both coordinates.
  const double h = std::sqrt(0.5);
  // A segment between two outside points still counts if it crosses the disc, as the chord shows.
  // Squaring the largest doubles overflows, yet the crossings must be right: coming back along the
  // diagonal to (0.1, 0), the line enters at (-0.655, 0.755). From an infinite x the way back to
  // (0, 0.25) is almost level and enters near x = sqrt(1 - 0.0625) = 0.968. A lone point before a
  // NaN stays as a piece of one.
  const Row rows[] = {
      {"inside", {{0, 0}, {0.5, 0}, {0.5, 0.5}}, {{{0, 0}, {0.5, 0}, {0.5, 0.5}}}},
      {"leaving", {{0, 0}, {2, 0}}, {{{0, 0}, {1, 0}}}},
      {"entering", {{0, -3}, {0, 0}}, {{{0, -1}, {0, 0}}}},
      {"out and back", {{0.5, 0}, {20, 0}, {0, 0.5}}, {{{0.5, 0}, {1, 0}}, {{0.878337, 0.478042}, {0, 0.5}}}},
      {"a chord between two points outside", {{-2, 0}, {2, 0}}, {{{-1, 0}, {1, 0}}}},
      {"a line that misses", {{-2, 2}, {2, 2}}, {}},
      {"all outside", {{20, 0}, {0, 20}}, {}},
      {"a NaN breaks the line", {{0, 0}, {kNaN, 0}, {0.5, 0}, {0, 0.5}}, {{{0, 0}}, {{0.5, 0}, {0, 0.5}}}},
      {"the largest doubles", {{0, 0}, {big, big}, {-big, big}, {0.1, 0}}, {{{0, 0}, {h, h}}, {{-0.655337, 0.755337}, {0.1, 0}}}},
      {"infinities", {{0, 0}, {kInf, 0}, {0, 0.25}}, {{{0, 0}, {1, 0}}, {{0.968251, 0.25}, {0, 0.25}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::vector<ChartPoint>> pieces = CutToUnitDisc(row.line.data(), row.line.size());
    ASSERT_EQ(pieces.size(), row.pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_EQ(pieces[i].size(), row.pieces[i].size()) << i;
      for (std::size_t j = 0; j < pieces[i].size(); ++j) {
        // The expected crossings are written to six decimals, hence the wide tolerance; the radius
        // check that follows is far stricter.
        EXPECT_NEAR(pieces[i][j].x, row.pieces[i][j].x, 1e-5) << i << "," << j;
        EXPECT_NEAR(pieces[i][j].y, row.pieces[i][j].y, 1e-5) << i << "," << j;
        EXPECT_LE(Radius(pieces[i][j]), 1.0 + 1e-12);
      }
    }
  }
}

}  // namespace
}  // namespace quorlin::test
