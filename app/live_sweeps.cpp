/*
 * Reads one S-parameter again and again into a single LiveSweep and hands it to the callback after
 * each read. Opening, set-up and the averaging state come once, before the loop, which then only
 * reads, copies and reports until a stop or a failed read. Each return goes through handBack, so
 * the go-to-local is sent on failures and stops as well.
 */
#include "app/live_sweeps.h"

#include <algorithm>
#include <string>

#include "app/measurement.h"
#include "app/measurement_steps.h"

namespace quorlin {

Result<int> RunLiveSweeps(CNetworkAnalyzer& analyzer, int address, const LivePlan& plan, const MessageSink& sink,
                          Job* job, const std::function<void(const LiveSweep&)>& sweepDone) {
  // Opening, reading the configuration and going to local; the sweeps count as no steps of their
  // own.
  Plan(job, 3);
  const auto handBack = [&](Result<int> result) {
    Always(job, kToLocalStep);
    analyzer.GoToLocal();
    return result;
  };
  const Result<ConfigReadout> readout =
      OpenAndRead(analyzer, address, plan.channel, plan.sweep, ShowReport::kNo, sink, job);
  if (!readout) return handBack(readout.failure());
  if (Result<void> setup = analyzer.SetupSparamRead(plan.sparam, plan.channel, plan.format); !setup)
    return handBack(setup.failure());
  // Averaging on: each sweep handed on is a complete average, restarted for it.
  const Result<TraceSweeps> sweeps = analyzer.ReadTraceSweeps();
  if (!sweeps) return handBack(sweeps.failure());

  LiveSweep sweep;
  sweep.trace.readout = *readout;
  sweep.trace.channel = plan.channel;
  sweep.trace.address = address;
  sweep.trace.z0 = analyzer.z0;
  sweep.trace.readout.averagingOn = sweeps->averaging;
  // Takes sweep by reference, so the number is worked out as a wait begins: after 4 sweeps it says
  // "sweep 5".
  const SweepWaitSink waits = CountDownSweeps(job, [&sweep](SparamIndex) { return "sweep " + std::to_string(sweep.count + 1); });
  while (!Stopped(job)) {
    if (Result<void> read = analyzer.ReadSparam(plan.sparam, plan.format, *sweeps, waits); !read) {
      // A read the stop cut short is the stop's, not the analyzer's.
      if (Stopped(job)) break;
      return handBack(read.failure());
    }
    const std::size_t points = static_cast<std::size_t>(std::clamp<std::int32_t>(analyzer.numPoints, 0, kMaxPoints));
    sweep.trace.frequencies.assign(analyzer.frequencies, analyzer.frequencies + points);
    sweep.trace.sparams[plan.sparam].assign(analyzer.sparams[plan.sparam], analyzer.sparams[plan.sparam] + points);
    ++sweep.count;
    // The same object is refilled by the next read, so a callback must copy what it wants to keep.
    if (sweepDone) sweepDone(sweep);
  }
  return handBack(sweep.count);
}

}  // namespace quorlin
