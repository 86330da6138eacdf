#pragma once
// The dialog's "Live": one S-parameter read sweep after sweep, each handed
// on as it comes, until a stop or a failure. Nothing is written.

#include <functional>

#include "analysis/data_formats.h"
#include "analysis/sparams.h"
#include "analysis/two_port.h"
#include "analyzer/network_analyzer.h"
#include "analyzer/sweep_setup.h"
#include "app/job.h"
#include "base/message.h"
#include "base/result.h"

namespace quorlin {

struct LivePlan {
  SparamIndex sparam = kS21;
  int channel = 1;
  TraceFormat format = TraceFormat::kForm4;
  // Sent once, before the readout, as a measurement sends it.
  SweepSetup sweep;
};

struct LiveSweep {
  // The grid and the one S-parameter read (the others empty), with the readout.
  TwoPort trace;
  int count = 0;  // sweeps so far, this one included
};

// Open, the channel and sweep set-up, the readout (no report), the
// parameter and layout, the averaging state; then the driver's read again
// and again (one sweep, or with averaging on a fresh average of factor
// sweeps, counted down in the job's step when long),
// each sweep handed to sweepDone on this thread before the next begins.
// Ends at a stop, or at the first failure (told by the driver, and
// returned); the analyzer goes back to local either way. The sweeps taken
// when a stop ended it after the set-up, "stopped" when before.
Result<int> RunLiveSweeps(CNetworkAnalyzer& analyzer, int address, const LivePlan& plan, const MessageSink& sink,
                          Job* job, const std::function<void(const LiveSweep&)>& sweepDone);

}  // namespace quorlin
