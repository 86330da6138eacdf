#pragma once
// measure --points N beyond what the analyzer sweeps at once: the sweep in
// segments of analyzer/segment_plan.h, measured as one. Its segments run in
// order as a series' runs do, each a step of its own and then the four
// parameters' reads ("segment 3 of 7: reading S21 (2 of 4)"), and a stop
// ends it at once with no measurement. Afterwards the analyzer's own
// points, start and stop are put back.

#include "app/measurement.h"

namespace quorlin {

// Initialize, the channel, the readout (the analyzer's own stimulus, which
// must arrive as it is when sent back), "POIN N;" with "POIN?;" (the most
// the analyzer sweeps, read from its answer; a smaller most than kMaxPoints
// is planned again), the IF bandwidth and averaging of plan.sweep, then
// each segment: its points, start and stop sent and read back as sent,
// "SWET?;" and the four reads (averaged and waited for as a single sweep's).
// Then the smoothing state when asked, the stimulus put back (not after a
// stop: the bus takes nothing more), GoToLocal. The measurement is the
// whole grid, its readout that of one sweep of plan.sweep.points from its
// start to its stop (the sweep time the segments' sum), or, untold, why not.
Result<TwoPort> MeasureInSegments(CNetworkAnalyzer& analyzer, int address, const MeasurePlan& plan,
                                  const MessageSink& sink, Job* job = nullptr);

// Its steps for a plan of n segments: open, readout, a set-up and four
// reads a segment, the stimulus put back, local.
constexpr int SegmentedMeasureSteps(int segments) { return 4 + (1 + kSparamCount) * segments; }

}  // namespace quorlin
