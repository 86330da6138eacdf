#pragma once
// When a CITIfile may give its frequencies as a segment (SEG start stop
// points) instead of listing them: only when every reader, however it
// spaces the points, comes to the very same numbers.

#include <cstdint>
#include <optional>
#include <vector>

namespace quorlin {

struct LinearGrid {
  std::int64_t startHz = 0;
  std::int64_t stopHz = 0;
  std::size_t points = 0;
};

// The segment the frequencies are, when start and stop are whole hertz, the
// step (stop - start) / (points - 1) is a multiple of 1/1024 Hz, and every
// frequency is start + i x step exactly, all below 2^43 Hz. Then start + i x
// step, start + i x (stop - start) / (points - 1) and the running sum of the
// steps are all exact in double arithmetic, so readers that compute the
// points any of these ways get them bit for bit (and readers that take start
// and stop as integers read them). nullopt otherwise, and for fewer than two
// points.
std::optional<LinearGrid> ExactLinearGrid(const std::vector<double>& frequencies);

// The points of one segment as this program's reader computes them: start +
// i x step, the last exactly stop.
double SegmentPoint(double start, double stop, std::size_t points, std::size_t i);

}  // namespace quorlin
