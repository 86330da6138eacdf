#pragma once
// measure --repeat: a series of measurements into NAME_001.s2p,
// NAME_002.s2p, ..., each filed as soon as it is complete, started at a
// fixed interval from the start of one to the start of the next, as a
// logger's are. A stop ends the series at once; the files written stay.

#include <chrono>
#include <functional>
#include <string>

#include "app/save_measurement.h"
#include "base/timestamp.h"
#include "gpib/stop_signal.h"

namespace quorlin {

// NAME.s2p -> NAME_001.s2p for run 1 of a series.
std::string SeriesName(const std::string& path, int run);

// CheckSavePath for the series' first file.
Result<void> CheckSeriesPath(const SaveRequest& request);

// Time as the series sees it; tests give a clock of their own.
struct SeriesClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  // Sleeps until the deadline or a stop; false on a stop.
  std::function<bool(std::chrono::steady_clock::time_point deadline)> waitUntil;
  std::function<Timestamp()> localNow;  // dates each file after the first
};
// The steady clock, the stop's WaitUntil, and LocalNow.
SeriesClock RealSeriesClock(const gpib::StopSignal& stop);

struct SeriesPlan {
  int runs = 1;
  double intervalS = 0;
};
// What a series may ask: runs from 1, an interval from 0 s.
inline constexpr int kMaxSeriesRuns = 100000;
inline constexpr double kMaxSeriesIntervalS = 1e6;

struct SeriesOutcome {
  int written = 0;
  int runs = 0;
  bool stopped = false;
  // "stopped: K of N files written", for a series a stop ended.
  std::string StoppedLine() const;
};

// request.path is the series' base name and request.timestamp dates the
// first file; the sweep set-up is sent with the first measurement only and
// stays on the analyzer for the rest. jobFor(run) gives each run a fresh
// job, which then says "run 2 of 5" in its progress and counts down the
// interval before its run; filed is told of each file written.
SeriesOutcome MeasureSeries(CNetworkAnalyzer& analyzer, SaveRequest request, const SeriesPlan& plan,
                            const SeriesClock& clock, const gpib::StopSignal& stop, const MessageSink& sink,
                            const std::function<Job*(int run)>& jobFor,
                            const std::function<void(const SaveOutcome&)>& filed);

}  // namespace quorlin
