/*
 * Repeats one measure-and-save under numbered file names, on a timetable of start times. The loop
 * works on its own copy of the request and rewrites path, timestamp and sweep set-up between runs;
 * time comes only through the clock passed in. A stop is noticed as the wait before a run ends and
 * again after each save.
 */
#include "app/measurement_series.h"

#include <algorithm>
#include <cstdio>

#include "base/file_path.h"

namespace quorlin {

// The number is padded to three digits and grows beyond them: run 7 gives _007, run 1000 gives
// _1000.
std::string SeriesName(const std::string& path, int run) {
  char number[16];
  std::snprintf(number, sizeof number, "_%03d", run);
  return InsertBeforeExtension(path, number);
}

Result<void> CheckSeriesPath(const SaveRequest& request) {
  SaveRequest first = request;
  first.path = SeriesName(request.path, 1);
  return CheckSavePath(first);
}

SeriesClock RealSeriesClock(const gpib::StopSignal& stop) {
  return {[] { return std::chrono::steady_clock::now(); },
          [&stop](std::chrono::steady_clock::time_point deadline) { return stop.WaitUntil(deadline); }, &LocalNow};
}

std::string SeriesOutcome::StoppedLine() const {
  return "stopped: " + std::to_string(written) + " of " + std::to_string(runs) + " files written";
}

SeriesOutcome MeasureSeries(CNetworkAnalyzer& analyzer, SaveRequest request, const SeriesPlan& plan,
                            const SeriesClock& clock, const gpib::StopSignal& stop, const MessageSink& sink,
                            const std::function<Job*(int run)>& jobFor,
                            const std::function<void(const SaveOutcome&)>& filed) {
  SeriesOutcome outcome;
  outcome.runs = plan.runs;
  const std::string baseName = request.path;
  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(plan.intervalS));
  auto runStart = clock.now();
  for (int run = 1; run <= plan.runs; ++run) {
    Job* job = jobFor ? jobFor(run) : nullptr;
    if (job) job->InSeries(run, plan.runs);
    if (run > 1) {
      // The interval runs from start to start; a run that overran starts the next at once.
      runStart += interval;
      if (job && runStart > clock.now())
        job->BeginWait([](long long left) { return "starts in about " + std::to_string(left) + " s"; },
                       runStart - clock.now());
      const bool waited = clock.waitUntil(runStart);
      EndWait(job);
      if (!waited) break;
      // A late run shifts the timetable instead of leaving a backlog: with a 10 s interval and a
      // first run of 25 s, run 2 was due at 10 but starts at 25, and run 3 is due at 35.
      runStart = std::max(runStart, clock.now());
      request.timestamp = clock.localNow();
      // The sweep stays as the first run set it; one in segments is set by
      // every run, as each puts the analyzer's own back.
      const SweepSetup& sweep = request.plan.sweep;
      // sweep refers to the member assigned here; the new value is complete before the old one is
      // overwritten.
      request.plan.sweep = sweep.compound() ? SweepSetup{sweep.points, sweep.startHz, sweep.stopHz, {}, {}} : SweepSetup{};
    }
    // Built from baseName, as request.path already carries the previous run's number.
    request.path = SeriesName(baseName, run);
    const SaveOutcome saved = MeasureAndSaveS2p(analyzer, request, sink, job);
    if (saved.result == SaveResult::kWritten) {
      ++outcome.written;
      if (filed) filed(saved);
    }
    // A run that failed does not end the series: it is left uncounted and the next one still takes
    // its turn.
    if (stop.requested()) break;
  }
  outcome.stopped = stop.requested();
  return outcome;
}

}  // namespace quorlin
