/*
 * Splits a linear frequency grid into consecutive segments whose point counts come from
 * kPointCounts and whose ends can be sent unchanged. Segments does the planning: it works from the
 * last grid point back to the first, noting at each index how to go on from there, then follows
 * those notes forward to build the list. PlanSegments and SegmentsHitGrid both rest on it, so
 * their answers agree for the same arguments. When no plan is found, PlanSegments runs it again
 * for neighbouring counts to put a suggestion in its failure text.
 */
#include "analyzer/segment_plan.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "analysis/sparams.h"
#include "analyzer/sweep_setup.h"
#include "base/number_text.h"

namespace quorlin {

namespace {

// How far from the count asked for the nearest counts that work are looked
// for, and the grid points the search may plan at most (about a second).
constexpr int kSuggestionReach = 1000;
constexpr long long kSuggestionBudget = 2'000'000;

std::string Hz(double hz) { return FormatFixed(hz, hz == std::floor(hz) ? 0 : 6) + " Hz"; }

// Needs at least two points, since it divides by points - 1. From 100 to 200 Hz with 5 points the
// step is 25, so i = 3 gives 175.
double GridFrequency(double startHz, double stopHz, int points, int i) {
  return startHz + i * ((stopHz - startHz) / (points - 1));
}

// The fewest segments covering grid points i to the last, a segment beginning at i.
struct Tail {
  bool reachable = false;
  int segments = 0;
  int shared = 0;  // joins swept twice
  int count = 0;   // the first segment's points
  bool nextShares = false;

  bool Better(const Tail& other) const {
    return !other.reachable || segments < other.segments || (segments == other.segments && shared < other.shared);
  }
};

std::optional<std::vector<SweepSegment>> Segments(double startHz, double stopHz, int points, int maxPoints) {
  // The negated comparison also turns away NaN ends.
  if (points < 2 || !(startHz < stopHz)) return std::nullopt;
  std::vector<char> sendable(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i)
    sendable[static_cast<std::size_t>(i)] = SurvivesSetting(GridFrequency(startHz, stopHz, points, i));
  std::vector<Tail> tails(static_cast<std::size_t>(points));
  const auto at = [&](int i) -> Tail& { return tails[static_cast<std::size_t>(i)]; };
  const int last = points - 1;
  // Backwards, because a segment from i goes on at its end or one point later, and those entries
  // must be settled before i is.
  for (int i = last; i >= 0; --i) {
    if (!sendable[static_cast<std::size_t>(i)]) continue;
    // The largest counts first: of plans alike, the one with the longest segments first.
    for (auto count = kPointCounts.rbegin(); count != kPointCounts.rend(); ++count) {
      const int end = i + *count - 1;
      if (*count > maxPoints || end > last || !sendable[static_cast<std::size_t>(end)]) continue;
      Tail tail{true, 1, 0, *count, false};
      if (end < last) {
        // The next segment starts one point on, or at this one's stop when that point cannot be sent.
        Tail disjoint, shared;
        if (sendable[static_cast<std::size_t>(end + 1)] && at(end + 1).reachable)
          disjoint = {true, 1 + at(end + 1).segments, at(end + 1).shared, *count, false};
        if (at(end).reachable) shared = {true, 1 + at(end).segments, at(end).shared + 1, *count, true};
        tail = disjoint.reachable && !shared.Better(disjoint) ? disjoint : shared;
        if (!tail.reachable) continue;
      }
      // A tie keeps the entry already there, which has the larger count because of the loop's
      // order.
      if (tail.Better(at(i))) at(i) = tail;
    }
  }
  if (!at(0).reachable) return std::nullopt;
  std::vector<SweepSegment> segments;
  bool sharesFirst = false;
  for (int i = 0;;) {
    const Tail& tail = at(i);
    const int end = i + tail.count - 1;
    segments.push_back({i, tail.count, GridFrequency(startHz, stopHz, points, i),
                        GridFrequency(startHz, stopHz, points, end), sharesFirst});
    if (end == last) break;
    // The flag belongs to the segment that follows: 201 points from index 0 end at 200, and the
    // next segment begins at 200 with the flag set, at 201 without.
    sharesFirst = tail.nextShares;
    i = sharesFirst ? end : end + 1;
  }
  return segments;
}

}  // namespace

bool SegmentsHitGrid(double startHz, double stopHz, int points, int maxPoints) {
  return Segments(startHz, stopHz, points, maxPoints).has_value();
}

double SegmentPlan::Frequency(int i) const { return GridFrequency(startHz, stopHz, points, i); }

Result<SegmentPlan> PlanSegments(double startHz, double stopHz, int points, int maxPoints) {
  if (std::optional<std::vector<SweepSegment>> segments = Segments(startHz, stopHz, points, maxPoints))
    return SegmentPlan{startHz, stopHz, points, maxPoints, std::move(*segments)};
  // Segments gives no reason for an empty answer, so bad arguments are told apart from an
  // unreachable grid here.
  if (!(startHz < stopHz) || points < 2)
    return Failure{"a sweep in segments needs a start below its stop and two points or more"};
  std::string text = std::to_string(points) + " points from " + Hz(startHz) + " to " + Hz(stopHz) +
                     " cannot be swept as one exact grid in segments of at most " + std::to_string(maxPoints) +
                     " points, each start and stop sent with seven digits";
  std::optional<int> below, above;
  long long planned = 0;
  int reach = 0;
  // Looks outwards one count at a time; a side that has its answer costs nothing more. With 5000
  // points, at most 1601 a segment and no hit, a step plans 4999 + 5001 = 10000 points, so the
  // budget ends the search after 200 steps.
  while (reach < kSuggestionReach && !(below && above) && planned < kSuggestionBudget) {
    const int d = ++reach;
    if (!below && points - d > maxPoints) {
      planned += points - d;
      if (Segments(startHz, stopHz, points - d, maxPoints)) below = points - d;
    }
    if (!above && points + d <= kMaxCompoundPoints) {
      planned += points + d;
      if (Segments(startHz, stopHz, points + d, maxPoints)) above = points + d;
    }
  }
  if (below && above)
    text += "; nearest that work: " + std::to_string(*below) + " or " + std::to_string(*above) + " points";
  else if (below || above)
    text += "; nearest that works: " + std::to_string(below ? *below : *above) + " points";
  else
    text += "; no count within " + std::to_string(reach) + " of it works over this range";
  return Failure{text};
}

}  // namespace quorlin
