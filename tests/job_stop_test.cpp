// Each command run as a job and stopped as each of its steps begins: what
// reached the simulated analyzer, that the go-to-local still went out, and
// what the user was told.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/bus_scan.h"
#include "app/job.h"
#include "app/measurement.h"
#include "app/save_measurement.h"
#include "gpib/cancel_bus.h"
#include "gpib/stop_signal.h"
#include "gpib/trace_bus.h"
#include "simulator/sim_bus.h"
#include "support/measure_requests.h"
#include "support/message_log.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

const Timestamp kWhen{2026, 12, 21, 1, 2, 3};

// The simulated analyzer behind a trace (the calls that reached it) and the stop layer.
struct StoppableBench {
  explicit StoppableBench(const std::string& file) : path(file) {}
  sim::SimBus sim;
  std::vector<std::string> calls;  // "ibwrt(ud=16, \"DEBU ON;\", 8)"
  gpib::TraceBus trace{sim, [this](const std::string& line) { calls.push_back(line.substr(0, line.find(" -> "))); }};
  gpib::StopSignal stop;
  gpib::CancelBus bus{trace, stop};
  MessageLog log;
  CNetworkAnalyzer analyzer{bus, SilencedByStop(stop, log.Sink())};
  std::string path;
};

struct JobCase {
  const char* name;
  int steps;
  bool openedBefore;  // PRESET works on a connection an earlier command opened
  std::function<void(StoppableBench&, Job&)> run;
  std::vector<std::string> cancelledMessages;
};

const std::vector<JobCase>& Jobs() {
  static const std::vector<JobCase> jobs{
      {"measure and save", kMeasureSteps + 1, false,
       [](StoppableBench& b, Job& job) {
         MeasureAndSaveS2p(b.analyzer, SaveTo(b.path, kWhen), b.log.Sink(), &job);
       },
       {kMeasurementCancelled}},
      {"settings", 3, false, [](StoppableBench& b, Job& job) { (void)ReadSettings(b.analyzer, 16, ShowReport::kNo, b.log.Sink(), &job); }, {}},
      {"init", 1, false, [](StoppableBench& b, Job& job) { (void)OpenConnection(b.analyzer, 16, &job); }, {}},
      {"preset", 1, true, [](StoppableBench& b, Job& job) { PresetAnalyzer(b.analyzer, &job); }, {}},
      {"peak sweeps", 4 + 3, false, [](StoppableBench& b, Job& job) { PeakSweepReport(b.analyzer, 16, Sweeps(3), b.log.Sink(), &job); }, {}},
      {"averaging and smoothing", 3, false,
       [](StoppableBench& b, Job& job) { SwitchOnAveragingAndSmoothing(b.analyzer, 16, &job); }, {}},
      {"scan", 4, false, [](StoppableBench& b, Job& job) { ScanBus(b.bus, 10, {}, 14, 17, &job); }, {}},
  };
  return jobs;
}

TEST(JobStop, AStopAsEachStepBeginsKeepsOnlyTheEarlierStepsTrafficAndTheGoToLocal) {
  for (const JobCase& c : Jobs()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // The whole run: where each step's traffic begins, and what it ends with.
    std::vector<std::size_t> stepStarts;
    std::vector<JobProgress> progress;
    std::vector<std::string> fullCalls;
    {
      StoppableBench b(dir / "full.s2p");
      if (c.openedBefore) b.analyzer.Initialize(16);
      b.calls.clear();
      Job job(&b.stop, [&](const JobProgress& p) {
        progress.push_back(p);
        stepStarts.push_back(b.calls.size());
      });
      c.run(b, job);
      fullCalls = b.calls;
      EXPECT_TRUE(b.log.Failures().empty()) << b.log.Failures().front();
    }
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(c.steps));
    for (std::size_t i = 0; i < progress.size(); ++i) {
      EXPECT_EQ(progress[i].step, static_cast<int>(i) + 1);
      EXPECT_EQ(progress[i].steps, c.steps) << progress[i].text;
    }

    for (int k = 1; k <= c.steps; ++k) {
      SCOPED_TRACE("stop as step " + std::to_string(k) + " begins: " + progress[static_cast<std::size_t>(k - 1)].text);
      StoppableBench b(dir / ("stopped" + std::to_string(k) + ".s2p"));
      if (c.openedBefore) b.analyzer.Initialize(16);
      b.calls.clear();
      Job job(&b.stop, [&](const JobProgress& p) {
        if (p.step == k) b.stop.Request();
      });
      c.run(b, job);

      std::vector<std::string> expected(fullCalls.begin(),
                                        fullCalls.begin() + static_cast<long>(stepStarts[static_cast<std::size_t>(k - 1)]));
      // Nothing to hand back before a device was opened, or to a silent address.
      const bool connected = c.openedBefore || b.analyzer.connected();
      if (connected && (expected.empty() || expected.back() != "ibloc(ud=16)")) expected.push_back("ibloc(ud=16)");
      // The scan hands back only addresses that answered, so its traffic ends where the stop came.
      if (std::string(c.name) == "scan") expected.resize(stepStarts[static_cast<std::size_t>(k - 1)]);
      EXPECT_EQ(b.calls, expected);
      EXPECT_EQ(b.log.Failures(), c.cancelledMessages);
      EXPECT_TRUE(b.log.Reports().empty());
      EXPECT_FALSE(std::filesystem::exists(b.path));
    }
  }
}

TEST(JobStop, MeasurementStepsNameTheParameterBeingRead) {
  ScratchDir dir;
  StoppableBench b(dir / "m.s2p");
  std::vector<std::string> texts;
  Job job(nullptr, [&](const JobProgress& p) { texts.push_back(p.text); });
  EXPECT_EQ(MeasureAndSaveS2p(b.analyzer, SaveTo(b.path, kWhen), b.log.Sink(), &job).result, SaveResult::kWritten);
  EXPECT_EQ(texts, (std::vector<std::string>{"opening address 16", "reading the configuration", "reading S11 (1 of 4)",
                                             "reading S21 (2 of 4)", "reading S12 (3 of 4)", "reading S22 (4 of 4)",
                                             "returning the analyzer to local", "writing " + b.path}));
}

}  // namespace
}  // namespace quorlin::test
