/*
 * Checks complex division and equality, and the conversions between impedance, reflection
 * coefficient, polar form and decibels, against values worked out by hand. Impedance becomes
 * reflection, reflection becomes magnitude and degrees, and those become impedance again; the last
 * test chains all three. Comparisons are exact where the result must not move by a bit, and have a
 * tolerance where rounding or the shortened pi shifts it. The reference impedance is 50 ohms
 * except where a case passes 75 to show that it is a real parameter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/complex.h"
#include "analysis/conversions.h"

namespace quorlin::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Complex kZ0{50.0, 0.0};

// NaN is unequal even to itself, so EXPECT_EQ cannot test for it.
bool BothNaN(Complex z) { return std::isnan(z.real) && std::isnan(z.imag); }

// Smith's method scales by the larger part of the divisor. For (11-2j)/(3+4j) the ratio is 3/4 and
// the denominator 4 + 3*0.75 = 6.25, giving (8.25-2)/6.25 = 1 and (-1.5-11)/6.25 = -2.
TEST(ComplexDivision, SmithQuotients) {
  struct Row {
    Complex a, b, expected;
  };
  const Row rows[] = {
      {{1, 0}, {0, 1}, {0, -1}},            // |imag| larger: the second branch
      {{2, 4}, {1, 1}, {3, 1}},             // equal parts take the first branch
      {{11, -2}, {3, 4}, {1, -2}},          // (1-2j)(3+4j) = 11-2j
      {{11, -2}, {-4, 3}, {-2, -1}},        // (-2-j)(-4+3j) = 11-2j
      {{-50, 0}, {50, 0}, {-1, 0}},
      // Parts whose squares overflow: |b|^2 is never formed.
      {{1e300, 1e300}, {1e300, 1e300}, {1, 0}},
      {{1e-300, 0}, {0, 1e-300}, {0, -1}},
  };
  for (const Row& r : rows) {
    const Complex q = r.a / r.b;
    EXPECT_DOUBLE_EQ(q.real, r.expected.real) << r.a.real << "," << r.a.imag << " / " << r.b.real << "," << r.b.imag;
    EXPECT_DOUBLE_EQ(q.imag, r.expected.imag) << r.a.real << "," << r.a.imag << " / " << r.b.real << "," << r.b.imag;
  }
}

// Dividing by zero of either sign gives NaN, not infinity, and a NaN in just one part of the
// divisor spoils both parts of the quotient.
TEST(ComplexDivision, ZeroOrNaNDivisorGivesNaNInBothParts) {
  const Complex divisors[] = {{0, 0}, {-0.0, 0}, {0, -0.0}, {kNaN, 1}, {1, kNaN}, {kNaN, kNaN}};
  for (const Complex b : divisors) {
    EXPECT_TRUE(BothNaN(Complex{3, 4} / b)) << b.real << "," << b.imag;
    EXPECT_TRUE(BothNaN(Complex{0, 0} / b)) << b.real << "," << b.imag;
  }
}

TEST(ComplexEquality, IsExactInBothParts) {
  EXPECT_EQ((Complex{50, 0}), kZ0);
  EXPECT_NE((Complex{50, 1e-300}), kZ0);
  // nextafter gives the closest double above 50, so even the smallest possible difference counts
  // as unequal.
  EXPECT_NE((Complex{std::nextafter(50.0, 51.0), 0}), kZ0);
}

TEST(Conversions, FactorsUseTheApproximatePi) {
  EXPECT_EQ(kDegreesPerRadianPiToEightDecimals, 57.29577957855229);
  EXPECT_EQ(kRadiansPerDegreePiToEightDecimals, 0.017453292500000002);
}

TEST(Conversions, ExactPiAnglesAndDecibelFloors) {
  // Right angles are exact with the exact pi, unlike ToPolar's.
  EXPECT_EQ(AngleDegrees({0, -1}), -90.0);
  EXPECT_EQ(AngleDegrees({-1, 0}), 180.0);
  EXPECT_EQ(AngleDegrees({0, 0}), 0.0);
  EXPECT_EQ(RadiansOfDegrees(180.0), 3.14159265358979323846);
  EXPECT_EQ(DegreesOfRadians(3.14159265358979323846), 180.0);

  // The result is 20*log10(magnitude), held up by the floor: a zero magnitude gives minus
  // infinity, which a floor of -1000 turns into -1000.
  const struct {
    double magnitude, floor, db;
  } rows[] = {
      {1.0, -1000.0, 0.0},  {10.0, -1000.0, 20.0},   {0.1, -INFINITY, -20.0},
      {0.0, -INFINITY, -INFINITY}, {0.0, -1000.0, -1000.0},
  };
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(Decibels(r.magnitude, r.floor), r.db) << r.magnitude;
  // NaN passes through instead of being replaced by the floor.
  EXPECT_TRUE(std::isnan(Decibels(NAN)));
  EXPECT_EQ(MagnitudeDecibels({0, 0}), -INFINITY);
  EXPECT_DOUBLE_EQ(MagnitudeDecibels({3, 4}), 20.0 * std::log10(5.0));
}

TEST(Conversions, Magnitude) {
  struct Row {
    Complex z;
    double expected;
  };
  // 1e200 squared is beyond the range of a double, so the last row must give infinity; std::hypot
  // would return a finite value there.
  const Row rows[] = {
      {{3, 4}, 5}, {{-3, -4}, 5}, {{0, 0}, 0}, {{0, -2}, 2},
      {{1e200, 1e200}, kInf},  // unscaled: the squares overflow
  };
  for (const Row& r : rows) EXPECT_EQ(Magnitude(r.z), r.expected) << r.z.real << "," << r.z.imag;
}

// The result holds the magnitude in real and the angle in degrees in imag. An input exactly equal
// to z0 gives zero for both, while 50+0.001j already keeps its magnitude of about 50.
TEST(Conversions, ToPolar) {
  struct Row {
    Complex z;
    Complex expected;
    double angleTolerance;
  };
  const Row rows[] = {
      {{0, 0}, {0, 0}, 0},
      {{50, 0}, {0, 0}, 0},  // exactly z0
      {{50, 0.001}, {50.00000001, 0.00114591559}, 1e-11},
      {{0, -1}, {1, -90.00000010284}, 1e-10},
      {{-1, 0}, {1, 180.00000020568}, 1e-10},
      {{0, 1}, {1, 90.00000010284}, 1e-10},
      {{3, 4}, {5, 53.1301024149}, 1e-9},
      {{-50, 0}, {50, 180.00000020568}, 1e-10},
  };
  for (const Row& r : rows) {
    const Complex p = ToPolar(r.z, kZ0);
    // The 1 + keeps the tolerance above zero for rows that expect a magnitude of 0.
    EXPECT_NEAR(p.real, r.expected.real, 1e-12 * (1 + r.expected.real)) << r.z.real << "," << r.z.imag;
    if (r.angleTolerance == 0) {
      EXPECT_EQ(p.imag, r.expected.imag) << r.z.real << "," << r.z.imag;
    } else {
      EXPECT_NEAR(p.imag, r.expected.imag, r.angleTolerance) << r.z.real << "," << r.z.imag;
    }
  }
  EXPECT_EQ(ToPolar({-1, 0}, kZ0).imag, 3.14159265358979323846 * kDegreesPerRadianPiToEightDecimals);
  // z0 is a parameter, not the constant 50.
  EXPECT_EQ(ToPolar({75, 0}, {75, 0}), (Complex{0, 0}));
  EXPECT_EQ(ToPolar({50, 0}, {75, 0}), (Complex{50, 0}));
}

// Works as z0*(1+g)/(1-g): for g = 1/3 that is 50*(4/3)/(2/3) = 100. For g = 1 the divisor is
// zero, hence the NaN check at the end.
TEST(Conversions, PolarToImpedance) {
  struct Row {
    Complex polar;
    Complex expected;
  };
  const Row rows[] = {
      {{0, 0}, {50, 0}},
      {{1.0 / 3.0, 0}, {100, 0}},
      {{1.0 / 3.0, 180}, {25, 0}},  // 180 degrees is just short of pi here
      {{1, 90}, {0, 50}},
  };
  for (const Row& r : rows) {
    const Complex z = PolarToImpedance(r.polar, kZ0);
    EXPECT_NEAR(z.real, r.expected.real, 1e-6) << r.polar.real << "@" << r.polar.imag;
    EXPECT_NEAR(z.imag, r.expected.imag, 1e-6) << r.polar.real << "@" << r.polar.imag;
  }
  EXPECT_TRUE(BothNaN(PolarToImpedance({1, 0}, kZ0)));
}

// Works as (z-z0)/(z+z0): 150 ohms gives 100/200 = 0.5, and -50 ohms makes the divisor zero.
TEST(Conversions, ImpedanceToReflection) {
  struct Row {
    Complex impedance;
    Complex expected;
  };
  const Row rows[] = {
      {{50, 0}, {0, 0}},
      {{0, 0}, {-1, 0}},
      {{150, 0}, {0.5, 0}},
      {{0, 50}, {0, 1}},
  };
  for (const Row& r : rows) {
    const Complex g = ImpedanceToReflection(r.impedance, kZ0);
    EXPECT_DOUBLE_EQ(g.real, r.expected.real) << r.impedance.real << "," << r.impedance.imag;
    EXPECT_NEAR(g.imag, r.expected.imag, 1e-15) << r.impedance.real << "," << r.impedance.imag;
  }
  EXPECT_TRUE(BothNaN(ImpedanceToReflection({-50, 0}, kZ0)));
}

TEST(Conversions, ReflectionRoundTrip) {
  const Complex impedances[] = {{10, 0}, {75, 25}, {20, -40}, {300, 1}};
  for (const Complex z : impedances) {
    const Complex back = PolarToImpedance(ToPolar(ImpedanceToReflection(z, kZ0), kZ0), kZ0);
    // The approximate pi leaves a few parts in 1e8 of angle error.
    EXPECT_NEAR(back.real, z.real, 1e-5 * (1 + std::fabs(z.real))) << z.real << "," << z.imag;
    EXPECT_NEAR(back.imag, z.imag, 1e-5 * (1 + std::fabs(z.real))) << z.real << "," << z.imag;
  }
}

}  // namespace
}  // namespace quorlin::test
