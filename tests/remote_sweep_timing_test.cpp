// Waits for sweeps through every transport: a sweep longer than the bus
// timeout read through quorlin-sim as a Prologix adapter and as a VXI-11
// gateway, and a stop that must leave the next job the wait it was opened
// with, on the sim bus, Prologix and VXI-11 alike.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/sim_process.h"
#include "analyzer/network_analyzer.h"
#include "app/bus_factory.h"
#include "app/job.h"
#include "app/measurement.h"
#include "gpib/cancel_bus.h"
#include "gpib/stop_signal.h"
#include "gpib/trace_bus.h"
#include "support/message_log.h"
#include "support/why.h"

namespace quorlin::test {
namespace {

using Clock = std::chrono::steady_clock;

enum class Transport { kSim, kPrologix, kVxi11 };

std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
  switch (info.param) {
    case Transport::kSim: return "Sim";
    case Transport::kPrologix: return "Prologix";
    case Transport::kVxi11: return "Vxi11";
  }
  return {};
}

// The simulated analyzer with options behind the transport; empty with a failure when it cannot start.
class Reach {
 public:
  std::string Start(Transport transport, const std::string& options) {
    if (transport == Transport::kSim) return "sim:" + options;
    std::vector<std::string> args = transport == Transport::kPrologix
                                        ? std::vector<std::string>{"--tcp", "127.0.0.1:0"}
                                        : std::vector<std::string>{"--vxi11", "127.0.0.1:0", "--no-portmapper",
                                                                   "--real-timeouts"};
    args.insert(args.end(), {"--options", options});
    const Result<void> started = sim_.Start(args);
    if (!started) {
      ADD_FAILURE() << Why(started);
      return {};
    }
    const std::string& at = sim_.endpoint();
    if (transport == Transport::kPrologix) return "prologix-tcp:" + at;
    return "vxi11:127.0.0.1,port=" + at.substr(at.rfind(':') + 1);
  }

 private:
  adapter::SimProcess sim_;
};

// The program's bus: the transport, a trace of every call, the stop layer.
struct ProgramBus {
  explicit ProgramBus(const std::string& busString) {
    Result<std::unique_ptr<gpib::Bus>> made = MakeBus(busString);
    if (!made) {
      ADD_FAILURE() << Why(made);
      return;
    }
    transport = std::move(*made);
    trace = std::make_unique<gpib::TraceBus>(*transport, [this](const std::string& line) {
      calls.push_back(line.substr(0, line.find(" ->")));
    });
    cancel = std::make_unique<gpib::CancelBus>(*trace, stop);
    analyzer = std::make_unique<CNetworkAnalyzer>(*cancel, SilencedByStop(stop, log.Sink()));
  }
  ~ProgramBus() { analyzer.reset(); }

  std::unique_ptr<gpib::Bus> transport;
  std::vector<std::string> calls;
  std::unique_ptr<gpib::TraceBus> trace;
  gpib::StopSignal stop;
  std::unique_ptr<gpib::CancelBus> cancel;
  MessageLog log;
  std::unique_ptr<CNetworkAnalyzer> analyzer;
};

class RemoteSweepTiming : public ::testing::TestWithParam<Transport> {};

// 90 s of sweep on a 30 s timeout, the analyzer's clock 30 times faster
// than the wall: the read waits through the sweep instead of failing at
// 30 s (a Prologix adapter gives up after its 3 s gap and is asked again).
TEST_P(RemoteSweepTiming, ASweepLongerThanTheTimeoutIsRead) {
  Reach reach;
  const std::string busString = reach.Start(GetParam(), "sweep_s=90,timescale=30");
  ASSERT_FALSE(busString.empty());
  ProgramBus p(busString);
  ASSERT_TRUE(p.analyzer);
  ASSERT_TRUE(p.analyzer->Open(16)) << Why(p.analyzer->Open(16));
  ASSERT_TRUE(p.analyzer->ReadConfig());
  EXPECT_EQ(p.analyzer->sweepTime, 90);
  ASSERT_TRUE(p.analyzer->SetupSparamRead(kS21, 1, TraceFormat::kForm5));
  const Result<void> read = p.analyzer->ReadSparam(kS21, TraceFormat::kForm5);
  EXPECT_TRUE(read) << Why(read);
  EXPECT_TRUE(p.log.Failures().empty());
  EXPECT_NE(std::find(p.calls.begin(), p.calls.end(), "SetTimeout(ud=16, 131 s)"), p.calls.end());
  EXPECT_NE(std::find(p.calls.begin(), p.calls.end(), "ibconfig(ud=16, IbcTMO, 14)"), p.calls.end());
}

// A measurement on an analyzer that does not answer, stopped while it
// waits; the next one's first failure comes after its own timeout (1 s
// here), not after two. On the sim bus and Prologix the first job waits
// for a sweep of 60 s under a raised timeout when it is stopped, so the
// next one also shows that the raise went with the stop (the analyzer
// still holds its parser for that sweep, so nothing answers the next job).
// quorlin-sim's gateway cannot take an abort while its analyzer's clock is
// scaled, so there the first job waits for an identification that never comes.
TEST_P(RemoteSweepTiming, AStopLeavesTheNextJobItsOwnTimeout) {
  const bool vxi11 = GetParam() == Transport::kVxi11;
  Reach reach;
  const std::string busString = reach.Start(GetParam(), vxi11 ? "timeout=IDN?" : "sweep_s=60,timescale=1");
  ASSERT_FALSE(busString.empty());
  ProgramBus p(busString);
  ASSERT_TRUE(p.analyzer);
  p.analyzer->timeoutCode = 11;  // 1 s
  {
    Job job(&p.stop, {});
    std::thread stopper([&p] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      p.stop.Request();
    });
    EXPECT_FALSE(MeasureAllFourSparams(*p.analyzer, 16, MeasurePlan{}, p.log.Sink(), &job));
    stopper.join();
  }
  // 1 + 60 + 6 + 2 s, and the 1 s it was opened with once the stop came.
  if (!vxi11) {
    const auto raised = std::find(p.calls.begin(), p.calls.end(), "SetTimeout(ud=16, 69 s)");
    EXPECT_NE(raised, p.calls.end());
    EXPECT_NE(std::find(raised, p.calls.end(), "ibconfig(ud=16, IbcTMO, 11)"), p.calls.end());
  }
  EXPECT_EQ(p.calls.back(), "ibloc(ud=16)");
  EXPECT_TRUE(p.log.messages.empty()) << "the stop's failures are silenced";

  p.stop.Reset();
  p.calls.clear();
  Job job(&p.stop, {});
  const auto begun = Clock::now();
  std::chrono::duration<double> firstFailure{};
  const MessageSink timed = [&](MessageKind kind, const std::string& text, const std::string& cause) {
    if (p.log.messages.empty()) firstFailure = Clock::now() - begun;
    p.log.Sink()(kind, text, cause);
  };
  CNetworkAnalyzer next(*p.cancel, timed);
  next.timeoutCode = 11;
  EXPECT_FALSE(MeasureAllFourSparams(next, 16, MeasurePlan{}, timed, &job));
  ASSERT_FALSE(p.log.messages.empty());
  EXPECT_EQ(p.log.messages.front().second, "error in VNA getconfig (IDN)");
  EXPECT_GE(firstFailure.count(), 0.9);
  EXPECT_LT(firstFailure.count(), 1.9) << "twice the timeout, or a raised one";
  if (!vxi11) {
    EXPECT_EQ(p.log.causes.front(), "no answer within 1 s from address 16");
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, RemoteSweepTiming,
                         ::testing::Values(Transport::kSim, Transport::kPrologix, Transport::kVxi11), TransportName);

}  // namespace
}  // namespace quorlin::test
