#pragma once
// A sweep of more points than the analyzer sweeps at once, measured as
// consecutive segments that together make one exact linear grid: every
// frequency of start + i * ((stop - start) / (points - 1)) is a point of
// exactly one segment's own linear sweep, and every segment's start and
// stop arrive as they are through the seven digits of a setting.
//
// Where two neighbouring grid frequencies cannot both be sent (above
// 100 MHz a setting resolves 100 Hz, above 1 GHz 1 kHz), the next segment
// starts at the previous one's stop instead: that join frequency is swept
// by both and kept once, from the earlier segment. The plan takes the
// fewest segments, and of those the fewest such joins.

#include <vector>

#include "base/result.h"

namespace quorlin {

// The most points a sweep in segments holds (as many as a file the reader takes).
inline constexpr int kMaxCompoundPoints = 100000;

struct SweepSegment {
  int first = 0;   // the grid index of its first point
  int points = 0;  // one of kPointCounts
  double startHz = 0;
  double stopHz = 0;
  // Its first point is the previous segment's last: swept again, not kept.
  bool sharesFirst = false;
};

struct SegmentPlan {
  double startHz = 0;
  double stopHz = 0;
  int points = 0;
  int maxPoints = 0;  // the most a segment holds
  std::vector<SweepSegment> segments;

  // Grid frequency i, as the driver fills a grid.
  double Frequency(int i) const;
};

// The plan for points from start to stop in segments of at most maxPoints
// (one of kPointCounts). Refused when the grid cannot be hit exactly, the
// failure naming the nearest point counts that can from the same start to
// the same stop: "5000 points from 300000 Hz to 3000000000 Hz cannot be
// swept as one exact grid in segments of at most 1601 points ...; nearest
// that work: 4951 or 5001 points".
Result<SegmentPlan> PlanSegments(double startHz, double stopHz, int points, int maxPoints);
// Whether PlanSegments would plan it, without looking for other counts.
bool SegmentsHitGrid(double startHz, double stopHz, int points, int maxPoints);

}  // namespace quorlin
