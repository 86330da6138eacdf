// Sweeps in segments planned before anything is sent: one exact grid, every
// start and stop sendable with seven digits, refused with the nearest
// counts that work.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/sparams.h"
#include "analyzer/segment_plan.h"
#include "analyzer/sweep_setup.h"

namespace quorlin::test {
namespace {

struct Expected {
  int first;
  int points;
  bool sharesFirst;
  friend bool operator==(const Expected&, const Expected&) = default;
};

std::vector<Expected> Shape(const SegmentPlan& plan) {
  std::vector<Expected> shape;
  for (const SweepSegment& s : plan.segments) shape.push_back({s.first, s.points, s.sharesFirst});
  return shape;
}

// What every plan must hold, whatever its shape.
void ExpectOneExactGrid(const SegmentPlan& plan) {
  int next = 0;  // the first grid index not yet kept
  for (const SweepSegment& s : plan.segments) {
    SCOPED_TRACE("segment from index " + std::to_string(s.first));
    EXPECT_TRUE(IsPointCount(s.points));
    EXPECT_LE(s.points, plan.maxPoints);
    EXPECT_EQ(s.first, s.sharesFirst ? next - 1 : next);
    EXPECT_EQ(s.startHz, plan.Frequency(s.first));
    EXPECT_EQ(s.stopHz, plan.Frequency(s.first + s.points - 1));
    EXPECT_TRUE(SurvivesSetting(s.startHz));
    EXPECT_TRUE(SurvivesSetting(s.stopHz));
    // The analyzer's own grid of the segment is the wanted one.
    for (int m = 0; m < s.points; ++m)
      ASSERT_NEAR(s.startHz + m * ((s.stopHz - s.startHz) / (s.points - 1)), plan.Frequency(s.first + m),
                  1e-6 * plan.Frequency(s.first + m));
    next = s.first + s.points;
  }
  EXPECT_EQ(next, plan.points);
}

TEST(SegmentPlan, HitsTheGridExactlyWithTheFewestSegments) {
  const struct {
    const char* name;
    double startHz, stopHz;
    int points, maxPoints;
    std::vector<Expected> shape;  // empty: only the invariants
  } rows[] = {
      // 599.94 kHz steps: above 100 MHz no two neighbours are both sendable, so the joins are swept twice.
      {"5001 points, 300 kHz to 3 GHz", 300e3, 3e9, 5001, kMaxPoints,
       {{0, 1601, false}, {1600, 1601, true}, {3200, 1601, true}, {4800, 201, true}}},
      // 1 MHz steps: every point sendable, the segments apart.
      {"3202 points, 1 MHz to 3.202 GHz", 1e6, 3.202e9, 3202, kMaxPoints, {{0, 1601, false}, {1601, 1601, false}}},
      {"1602 points, 1 MHz to 1.602 GHz: two halves, as 1601 leaves one point over", 1e6, 1.602e9, 1602, kMaxPoints,
       {{0, 801, false}, {801, 801, false}}},
      {"an analyzer of at most 801 points", 300e3, 3e9, 5001, 801, {}},
      {"10001 points, 10 MHz to 20 GHz", 10e6, 20e9, 10001, kMaxPoints, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Result<SegmentPlan> plan = PlanSegments(row.startHz, row.stopHz, row.points, row.maxPoints);
    ASSERT_TRUE(plan) << plan.failure().text;
    ExpectOneExactGrid(*plan);
    if (!row.shape.empty()) {
      EXPECT_EQ(Shape(*plan), row.shape);
    }
  }
}

TEST(SegmentPlan, RefusesAGridItCannotHitAndNamesTheNearestThatWork) {
  const Result<SegmentPlan> plan = PlanSegments(300e3, 3e9, 5000, kMaxPoints);
  ASSERT_FALSE(plan);
  const std::string prefix =
      "5000 points from 300000 Hz to 3000000000 Hz cannot be swept as one exact grid in segments of at most 1601 "
      "points, each start and stop sent with seven digits; nearest that work: ";
  ASSERT_EQ(plan.failure().text.substr(0, prefix.size()), prefix) << plan.failure().text;
  // Whatever it suggests must plan, and nothing nearer may.
  int below = 0, above = 0;
  ASSERT_EQ(std::sscanf(plan.failure().text.c_str() + prefix.size(), "%d or %d points", &below, &above), 2);
  EXPECT_LT(below, 5000);
  EXPECT_GT(above, 5000);
  for (const int n : {below, above}) EXPECT_TRUE(SegmentsHitGrid(300e3, 3e9, n, kMaxPoints)) << n;
  for (int n = below + 1; n < above; ++n) EXPECT_FALSE(SegmentsHitGrid(300e3, 3e9, n, kMaxPoints)) << n;
}

}  // namespace
}  // namespace quorlin::test
