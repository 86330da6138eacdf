#include "app/live_sweeps.h"

#include <algorithm>
#include <string>

#include "app/measurement.h"

namespace quorlin {

Result<int> RunLiveSweeps(CNetworkAnalyzer& analyzer, int address, const LivePlan& plan, const MessageSink& sink,
                          Job* job, const std::function<void(const LiveSweep&)>& sweepDone) {
  Plan(job, 3);
  const auto handBack = [&](Result<int> result) {
    Always(job, "returning the analyzer to local");
    analyzer.GoToLocal();
    return result;
  };
  const Failure stopped{"stopped"};
  if (!Next(job, "opening address " + std::to_string(address))) return handBack(stopped);
  if (Result<void> opened = analyzer.Open(address); !opened) return handBack(opened.failure());
  if (!Next(job, "reading the configuration")) return handBack(stopped);
  if (plan.channel != 1 || !plan.sweep.empty())
    if (Result<void> selected = analyzer.SelectChannel(plan.channel); !selected) return handBack(selected.failure());
  if (!plan.sweep.empty())
    if (Result<void> set = ApplySweepSetup(analyzer, plan.sweep, sink); !set) return handBack(set.failure());
  const Result<ConfigReadout> readout = analyzer.ReadConfig();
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
    if (sweepDone) sweepDone(sweep);
  }
  return handBack(sweep.count);
}

}  // namespace quorlin
