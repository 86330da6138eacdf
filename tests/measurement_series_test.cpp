// measure --repeat as app runs it, on a clock of the test's own: the
// interval from start to start, the numbered files, the dates, the sweep
// sent once, and a stop that ends the series with the files written kept.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/measurement_series.h"
#include "gpib/cancel_bus.h"
#include "gpib/stop_signal.h"
#include "gpib/trace_bus.h"
#include "simulator/sim_bus.h"
#include "support/measure_requests.h"
#include "support/message_log.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Time moves only when the series waits or a measurement is said to take long.
struct FakeClock {
  Clock::time_point t{seconds(1000)};
  std::vector<double> deadlines;  // seconds after the start
  int waitsBeforeStop = -1;       // -1: never stops
  gpib::StopSignal* stop = nullptr;
  int datesTaken = 0;

  SeriesClock AsSeriesClock() {
    return {[this] { return t; },
            [this](Clock::time_point deadline) {
              deadlines.push_back(std::chrono::duration<double>(deadline - Clock::time_point{seconds(1000)}).count());
              if (waitsBeforeStop >= 0 && static_cast<int>(deadlines.size()) > waitsBeforeStop) {
                stop->Request();
                return false;
              }
              t = std::max(t, deadline);
              return true;
            },
            [this] { return Timestamp{7, 2, 2008, 3, 38, 55 + ++datesTaken}; }};
  }
};

SweepSetup Points101() {
  SweepSetup s;
  s.points = 101;
  return s;
}

struct SeriesBench {
  sim::SimBus sim;
  std::vector<std::string> writes;
  gpib::TraceBus trace{sim, [this](const std::string& line) {
                         if (line.rfind("ibwrt", 0) == 0) writes.push_back(line.substr(0, line.find(" -> ")));
                       }};
  gpib::StopSignal stop;
  gpib::CancelBus bus{trace, stop};
  MessageLog log;
  CNetworkAnalyzer analyzer{bus, SilencedByStop(stop, log.Sink())};
  ScratchDir dir;
  FakeClock clock;
  std::vector<std::string> filed;

  SeriesOutcome Run(int runs, double intervalS, double runTakesS, SweepSetup sweep = Points101()) {
    clock.stop = &stop;
    SaveRequest request = SaveTo(dir / "amp.s2p", Timestamp{7, 2, 2008, 3, 38, 55});
    request.plan.sweep = sweep;
    return MeasureSeries(
        analyzer, request, SeriesPlan{runs, intervalS}, clock.AsSeriesClock(), stop, log.Sink(),
        [this](int) { return nullptr; },
        [this, runTakesS](const SaveOutcome& saved) {
          filed.push_back(saved.line);
          clock.t += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(runTakesS));
        });
  }
  std::string DateLine(const std::string& name) const {
    const std::string text = ReadWholeFile(dir / name);
    const std::size_t at = text.find("! Date: ");
    return text.substr(at, text.find('\r', at) - at);
  }
};

TEST(MeasurementSeries, StartsEachRunAnIntervalAfterTheLastStart) {
  const struct {
    double runTakesS;
    std::vector<double> deadlines;
  } rows[] = {
      {4, {10, 20}},   // waits out the rest of each interval
      {15, {10, 25}},  // an overrun starts the next at once, and the interval counts from there
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.runTakesS);
    SeriesBench b;
    const SeriesOutcome outcome = b.Run(3, 10, row.runTakesS);
    EXPECT_EQ(b.clock.deadlines, row.deadlines);
    EXPECT_EQ(outcome.written, 3);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_TRUE(b.log.Failures().empty());
    ASSERT_EQ(b.filed.size(), 3u);
    EXPECT_EQ(b.filed[1], "wrote " + (b.dir / "amp_002.s2p") + " (101 points)");
    // The first file is dated by the request, each later one when it starts.
    EXPECT_EQ(b.DateLine("amp_001.s2p"), "! Date: 07/02/2008  Time: 03:38:55");
    EXPECT_EQ(b.DateLine("amp_002.s2p"), "! Date: 07/02/2008  Time: 03:38:56");
    EXPECT_EQ(b.DateLine("amp_003.s2p"), "! Date: 07/02/2008  Time: 03:38:57");
    // The sweep set-up goes with the first run only and stays on the analyzer.
    EXPECT_EQ(std::count_if(b.writes.begin(), b.writes.end(),
                            [](const std::string& w) { return w.find("\"POIN 1.010000E+002 ;\"") != std::string::npos; }),
              1);
  }
}

TEST(MeasurementSeries, AStopWhileWaitingEndsTheSeriesAndKeepsItsFiles) {
  SeriesBench b;
  b.clock.waitsBeforeStop = 1;
  const SeriesOutcome outcome = b.Run(3, 60, 1);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.written, 2);
  EXPECT_EQ(outcome.StoppedLine(), "stopped: 2 of 3 files written");
  EXPECT_TRUE(std::filesystem::exists(b.dir / "amp_002.s2p"));
  EXPECT_FALSE(std::filesystem::exists(b.dir / "amp_003.s2p"));
  EXPECT_TRUE(b.log.Failures().empty());
}

// Each run puts the analyzer's own sweep back, so each sets its segments anew.
TEST(MeasurementSeries, EveryRunOfASweepInSegmentsSweepsItsSegments) {
  SeriesBench b;
  SweepSetup wide;
  wide.points = 3202;
  wide.startHz = 1e6;
  wide.stopHz = 3.202e9;
  const SeriesOutcome outcome = b.Run(2, 0, 0, wide);
  EXPECT_EQ(outcome.written, 2);
  ASSERT_EQ(b.filed.size(), 2u);
  EXPECT_EQ(b.filed[1], "wrote " + (b.dir / "amp_002.s2p") + " (3202 points)");
  EXPECT_EQ(std::count_if(b.writes.begin(), b.writes.end(),
                          [](const std::string& w) { return w.find("\"STAR 1.602000E+009 ;\"") != std::string::npos; }),
            2);
  EXPECT_TRUE(b.log.Failures().empty());
}

TEST(MeasurementSeries, NumbersTheNameBeforeItsExtension) {
  EXPECT_EQ(SeriesName("amp.s2p", 1), "amp_001.s2p");
  EXPECT_EQ(SeriesName("/data/run 7/amp.v2.s2p", 12), "/data/run 7/amp.v2_012.s2p");
  EXPECT_EQ(SeriesName("noext", 1000), "noext_1000");
  // A folder's dot is no extension; the separators stay as given.
  EXPECT_EQ(SeriesName("run.7/amp", 3), "run.7/amp_003");
  EXPECT_EQ(SeriesName("C:\\data\\amp.s2p", 2), "C:\\data\\amp_002.s2p");
}

}  // namespace
}  // namespace quorlin::test
