// Live's sweeps on the simulator: one S-parameter read again and again
// through the driver's one-sweep read, handed on as each arrives, until a
// stop or the first failure; the analyzer back at local either way.

#include "app/live_sweeps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpib/stop_signal.h"
#include "gpib/trace_bus.h"
#include "simulator/sim_bus.h"
#include "support/message_log.h"

namespace quorlin::test {
namespace {

// The simulator, every bus call it met, and a driver on it.
struct LiveBench {
  sim::SimBus sim;
  std::vector<std::string> calls;
  gpib::TraceBus trace{sim, [this](const std::string& line) { calls.push_back(line); }};
  MessageLog log;
  CNetworkAnalyzer analyzer{trace, log.Sink()};
  gpib::StopSignal stop;
  Job job{&stop, {}};

  long Written(const std::string& command) const {
    long n = 0;
    for (const std::string& line : calls) n += line.starts_with("ibwrt(ud=16, \"" + command + "\"") ? 1 : 0;
    return n;
  }
};

TEST(LiveSweeps, HandsOnEachSweepUntilAStop) {
  for (const TraceFormat format : {TraceFormat::kForm4, TraceFormat::kForm5}) {
    SCOPED_TRACE(format == TraceFormat::kForm5 ? "FORM5" : "FORM4");
    LiveBench b;
    LivePlan plan;
    plan.sparam = kS22;
    plan.format = format;
    std::vector<int> counts;
    std::vector<Complex> first;
    const Result<int> taken = RunLiveSweeps(b.analyzer, 16, plan, b.log.Sink(), &b.job, [&](const LiveSweep& s) {
      counts.push_back(s.count);
      EXPECT_EQ(s.trace.frequencies.size(), 201u);
      EXPECT_EQ(s.trace.sparams[kS22].size(), 201u);
      EXPECT_TRUE(s.trace.sparams[kS11].empty() && s.trace.sparams[kS21].empty() && s.trace.sparams[kS12].empty());
      EXPECT_EQ(s.trace.readout.points, 201);
      if (first.empty()) first = s.trace.sparams[kS22];
      if (s.count == 4) b.stop.Request();
    });
    ASSERT_TRUE(taken) << taken.failure().text;
    EXPECT_EQ(*taken, 4);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(b.log.messages.empty());
    // Set up once, then the one-sweep read per sweep, and back to local.
    EXPECT_EQ(b.Written("S22;"), 1);
    EXPECT_EQ(b.Written(format == TraceFormat::kForm5 ? "form5;" : "form4;"), 1);
    EXPECT_EQ(b.Written("SING;"), 4);
    EXPECT_EQ(b.Written("OUTPDATA;"), 4);
    EXPECT_EQ(b.Written("CONT;"), 4);
    EXPECT_TRUE(b.calls.back().starts_with("ibloc(ud=16)")) << b.calls.back();
    // A real reflection: the simulated amplifier's output match, not zeros.
    EXPECT_NE(first[100], Complex{});
  }
}

TEST(LiveSweeps, EndsAtTheFirstFailureTellingItOnce) {
  LiveBench b;
  b.sim.analyzer().InjectFault({"OUTPDATA", sim::FaultKind::kTimeout, "", 2, -1});
  int sweeps = 0;
  const Result<int> taken =
      RunLiveSweeps(b.analyzer, 16, LivePlan{}, b.log.Sink(), &b.job, [&](const LiveSweep&) { ++sweeps; });
  ASSERT_FALSE(taken);
  EXPECT_EQ(sweeps, 2);
  EXPECT_EQ(b.log.Failures(), std::vector<std::string>{"error in read sparam from channel"});
  EXPECT_EQ(taken.failure().text, "error in read sparam from channel");
  EXPECT_EQ(b.Written("OUTPDATA;"), 3);
  EXPECT_TRUE(b.calls.back().starts_with("ibloc(ud=16)"));
}

TEST(LiveSweeps, ASetUpThatFailsSweepsNothing) {
  LiveBench b;
  b.sim.analyzer().SetListening(false);
  int sweeps = 0;
  const Result<int> taken =
      RunLiveSweeps(b.analyzer, 16, LivePlan{}, b.log.Sink(), &b.job, [&](const LiveSweep&) { ++sweeps; });
  ASSERT_FALSE(taken);
  EXPECT_EQ(sweeps, 0);
  EXPECT_EQ(b.log.Failures(), std::vector<std::string>{"GPIBERROR_debu_on"});
  EXPECT_EQ(b.Written("SING;"), 0);

  // A stop before the first step: nothing but the hand-back.
  LiveBench stopped;
  stopped.stop.Request();
  EXPECT_FALSE(RunLiveSweeps(stopped.analyzer, 16, LivePlan{}, stopped.log.Sink(), &stopped.job, nullptr));
  EXPECT_EQ(stopped.Written("DEBU ON;"), 0);
}

}  // namespace
}  // namespace quorlin::test
