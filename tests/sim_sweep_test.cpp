// The simulated analyzer's sweeps in time, through the sim bus as a driver
// meets them: on the simulated clock and on a scaled one, whose sweeps and
// timeouts take (a small share of) wall time.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/bus_factory.h"
#include "gpib/status.h"
#include "gpib/stop_signal.h"
#include "gpib/timeout.h"
#include "simulator/device_under_test.h"
#include "simulator/sim_bus.h"
#include "support/sim_trace_reader.h"

namespace quorlin::test {
namespace {

using namespace quorlin::gpib;
using std::chrono::microseconds;
using std::chrono::seconds;
using Analyzer = sim::SimulatedAnalyzer;

constexpr int kT3s = 12, kT10s = 13, kT100s = 15, kT300ms = 10;

// One descriptor on a sim bus built from its bus string, EOI on every write.
class Session {
 public:
  explicit Session(const std::string& busString) {
    Result<std::unique_ptr<Bus>> made = MakeBus(busString);
    EXPECT_TRUE(made) << made.failure().text;
    if (made) owned_ = std::move(*made);
    bus_ = dynamic_cast<sim::SimBus*>(owned_.get());
    EXPECT_NE(bus_, nullptr);
    ud_ = bus_->ibdev(0, 16, 0, kT30s, 1, 0);
  }
  int Write(std::string_view text) { return bus_->ibwrt(ud_, text.data(), static_cast<long>(text.size())); }
  std::string Read(long max = 100000) {
    std::string out(static_cast<std::size_t>(max), '\0');
    bus_->ibrd(ud_, out.data(), max);
    out.resize(static_cast<std::size_t>(std::max(0L, bus_->status().ibcntl)));
    return out;
  }
  std::string Ask(std::string_view text) {
    Write(text);
    return Read();
  }
  void Timeout(int code) { EXPECT_EQ(bus_->ibconfig(ud_, IbcTMO, code), CMPL); }
  const BusStatus& status() const { return bus_->status(); }
  Analyzer& analyzer() { return bus_->analyzer(); }
  sim::SimBus& bus() { return *bus_; }
  microseconds Now() { return analyzer().clock().Now(); }
  bool scaled() { return analyzer().clock().scaled(); }

 private:
  std::unique_ptr<Bus> owned_;
  sim::SimBus* bus_ = nullptr;
  int ud_ = -1;
};

std::vector<std::string> Lines(const std::string& form4) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i + 50 <= form4.size(); i += 50) lines.push_back(form4.substr(i, 50));
  return lines;
}

double RmsNoise(const std::string& form4, Analyzer& a, SparamIndex sparam) {
  const auto v = ReadForm4(form4);
  EXPECT_TRUE(v);
  if (!v || v->empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < v->size(); ++i) {
    const Complex ideal = sim::DeviceUnderTest::Ideal(sparam, a.PointFrequency(static_cast<int>(i)));
    sum += std::pow((*v)[i].real - ideal.real, 2) + std::pow((*v)[i].imag - ideal.imag, 2);
  }
  return std::sqrt(sum / (2.0 * static_cast<double>(v->size())));
}

struct ClockRow {
  const char* name;
  const char* options;  // appended to the row's own
};
// 1000 times faster: a 2 s sweep takes 2 ms of wall time.
constexpr ClockRow kClocks[] = {{"simulated clock", ""}, {"scaled clock", ",timescale=1000"}};

// 16 fresh sweeps averaged after "AVERREST;OPC?;NUMG 16;", against one sweep:
// with seed 11 on 1601 points (3202 noise samples each) the single sweep's
// RMS noise is 1.0015e-3 and the average's 0.2505e-3, a measured ratio of
// 3.999 against the 4 of 1/sqrt(16). The tolerance of 0.35 is about five
// times the ratio's sampling spread (4 x sqrt(2 / 6404) = 0.07), and far
// from the 1 a trace of one sweep would give.
TEST(SimSweeps, AveragingSixteenSweepsQuartersTheNoise) {
  for (const ClockRow& clock : kClocks) {
    SCOPED_TRACE(clock.name);
    Session s(std::string("sim:seed=11,sweep_s=2") + clock.options);
    s.Write("POIN 1601;S12;STAR 999MHZ;STOP 1001MHZ;");
    const double single = RmsNoise(s.Ask("SING;wait;OUTPDATA;"), s.analyzer(), kS12);
    EXPECT_NEAR(single, 1.0e-3, 0.05e-3);

    s.Write("AVERFACT 16;AVERO ON;");
    EXPECT_EQ(s.Ask("AVERO?;"), "+1.00000000000000E+000\n");
    // 16 sweeps of 2 s outlast the 30 s timeout: the wait is raised as the driver raises it.
    s.Timeout(kT100s);
    const microseconds before = s.Now();
    EXPECT_EQ(s.Ask("AVERREST;OPC?;NUMG 16;"), "+1.00000000000000E+000\n");
    if (!s.scaled()) {
      EXPECT_EQ(s.Now() - before, seconds(32)) << "16 sweeps of 2 s";
    }
    EXPECT_GE(s.Now() - before, seconds(32));
    const double averaged = RmsNoise(s.Ask("OUTPDATA;"), s.analyzer(), kS12);
    EXPECT_NEAR(single / averaged, 4.0, 0.35) << single << " / " << averaged;
    for (const int k : s.analyzer().averagedSweeps()) ASSERT_EQ(k, 16);
  }
}

// A read without "wait;" in the middle of a sweep: the new points so far,
// then the previous sweep's.
TEST(SimSweeps, AReadMidSweepReturnsTheNewPointsThenThePreviousSweeps) {
  const ClockRow rows[] = {{"simulated clock", ""}, {"scaled clock", ",timescale=10"}};
  for (const ClockRow& clock : rows) {
    SCOPED_TRACE(clock.name);
    Session s(std::string("sim:sweep_s=1") + clock.options);
    const std::vector<std::string> previous = Lines(s.Ask("SING;wait;OUTPDATA;"));
    s.Write("SING;");
    // Nothing waits: the read costs its timeout, 0.3 s of the sweep's 1 s.
    s.Timeout(kT300ms);
    EXPECT_EQ(s.Read(), "");
    EXPECT_EQ(s.status().ibsta, ERR | TIMO);
    const std::vector<std::string> mixed = Lines(s.Ask("OUTPDATA;"));
    s.Timeout(kT30s);
    const std::vector<std::string> fresh = Lines(s.Ask("wait;OUTPDATA;"));
    ASSERT_EQ(mixed.size(), 201u);
    ASSERT_EQ(fresh.size(), 201u);
    std::size_t split = 0;
    while (split < mixed.size() && mixed[split] == fresh[split]) ++split;
    if (!s.scaled()) {
      EXPECT_EQ(split, 60u) << "0.3 s of a 1 s sweep of 201 points";
    }
    EXPECT_GT(split, 0u);
    EXPECT_LT(split, 201u);
    for (std::size_t i = split; i < mixed.size(); ++i) ASSERT_EQ(mixed[i], previous[i]) << i;
    EXPECT_NE(previous, fresh);
  }
}

// "wait;" holds the parser until the sweep ends, so the OUTPDATA behind it
// answers only then: a read with a shorter timeout fails after exactly that
// timeout, as on a real bus, and one that allows for the sweep succeeds.
TEST(SimSweeps, ASweepLongerThanTheTimeoutTimesTheReadOut) {
  struct Row {
    const char* name;
    const char* options;
    int firstTimeout;  // the read that may fail
    int secondTimeout;
    bool firstTimesOut;
  };
  const Row rows[] = {
      {"30 s timeout, 90 s sweep", "", kT30s, kT100s, true},
      {"the same, scaled", ",timescale=1000", kT30s, kT100s, true},
      {"TNONE waits for the sweep", "", 0, 0, false},
      {"a timeout that covers it", "", kT100s, kT100s, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Session s(std::string("sim:sweep_s=90") + r.options);
    EXPECT_EQ(s.Ask("SWET?;"), "+9.00000000000000E+001\n");
    const microseconds start = s.Now();
    s.Timeout(r.firstTimeout);
    EXPECT_EQ(s.Write("SING;"), CMPL);
    EXPECT_EQ(s.Write("wait;"), CMPL);
    EXPECT_EQ(s.Write("OUTPDATA;"), CMPL) << "the input buffer holds it";
    std::string trace = s.Read();
    if (r.firstTimesOut) {
      EXPECT_EQ(trace, "");
      EXPECT_EQ(s.status().ibsta, ERR | TIMO);
      EXPECT_EQ(s.status().iberr, EABO);
      if (!s.scaled()) {
      EXPECT_EQ(s.Now() - start, seconds(30));
    }
      EXPECT_GE(s.Now() - start, seconds(30));
      EXPECT_LT(s.Now() - start, seconds(90));
      EXPECT_TRUE(s.analyzer().parserHeld());
      s.Timeout(r.secondTimeout);
      trace = s.Read();
    }
    EXPECT_EQ(trace.size(), 50u * 201u);
    EXPECT_EQ(s.status().ibsta, CMPL | END);
    if (!s.scaled()) {
      EXPECT_EQ(s.Now() - start, seconds(90));
    }
    EXPECT_GE(s.Now() - start, seconds(90));
    EXPECT_FALSE(s.analyzer().parserHeld());
  }
}

TEST(SimSweeps, CompletionAnswersOnceTheGroupsAreSwept) {
  struct Row {
    const char* name;
    const char* command;
    int sweeps;
    int firstTimeout;
    bool firstTimesOut;
  };
  const Row rows[] = {
      {"five groups", "OPC?;NUMG 5;", 5, kT30s, false},
      {"one single sweep", "OPC?;SING;", 1, kT30s, false},
      {"five groups outlast 3 s", "OPC?;NUMG 5;", 5, kT3s, true},
      {"a command done at once", "OPC?;POIN 201;", 0, kT3s, false},
      {"a wait", "OPC?;wait;", 1, kT10s, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Session s("sim:sweep_s=2");
    const std::uint64_t swept = s.analyzer().sweepCount();
    const microseconds start = s.Now();
    s.Timeout(r.firstTimeout);
    s.Write(r.command);
    std::string reply = s.Read();
    if (r.firstTimesOut) {
      EXPECT_EQ(reply, "");
      EXPECT_EQ(s.Now() - start, seconds(3));
      s.Timeout(kT30s);
      reply = s.Read();
    }
    EXPECT_EQ(reply, "+1.00000000000000E+000\n");
    EXPECT_EQ(s.Now() - start, seconds(2 * r.sweeps)) << "the reply comes as the last sweep ends";
    EXPECT_EQ(s.analyzer().sweepCount() - swept, static_cast<std::uint64_t>(r.sweeps));
  }
}

// The sweeps the modes take, seen after some simulated time.
TEST(SimSweeps, SweepModes) {
  struct Row {
    const char* commands;
    double after;  // sweeps' worth of time
    sim::SweepMode mode;
    bool sweeping;
    int completed;
  };
  const Row rows[] = {
      {"SING;", 0, sim::SweepMode::kSingle, true, 0},
      {"SING;", 1, sim::SweepMode::kHold, false, 1},
      {"SING;", 2.5, sim::SweepMode::kHold, false, 1},
      {"NUMG 3;", 2.5, sim::SweepMode::kGroups, true, 2},
      {"NUMG 3;", 4, sim::SweepMode::kHold, false, 3},
      {"HOLD;", 3, sim::SweepMode::kHold, false, 0},
      {"HOLD;CONT;", 3, sim::SweepMode::kContinuous, true, 3},
      {"SING;CONT;", 5, sim::SweepMode::kContinuous, true, 5},
      {"NUMG 3;HOLD;", 5, sim::SweepMode::kHold, false, 0},
      {"", 2.5, sim::SweepMode::kContinuous, true, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.commands) + " after " + std::to_string(r.after) + " sweeps");
    Analyzer a;
    a.SetPresetSweepTime(1.0);
    a.Receive(r.commands);
    a.clock().Advance(microseconds(static_cast<long long>(r.after * 1e6)));
    EXPECT_EQ(a.sweepPosition(), r.sweeping ? static_cast<int>(std::floor(std::fmod(r.after, 1.0) * 201)) : 0);
    EXPECT_EQ(a.sweepMode(), r.mode);
    EXPECT_EQ(a.sweeping(), r.sweeping);
    EXPECT_EQ(a.sweepCount(), static_cast<std::uint64_t>(r.completed));
  }
}

// What restarts the average (and what leaves it): after four averaged
// sweeps every point's average holds 4 sweeps, or none after a restart.
TEST(SimSweeps, AveragingRestartsOnAChangeOfWhatIsMeasured) {
  struct Row {
    const char* command;
    bool restarts;
    int afterOneMore = 0;  // sweeps averaged after one more; 0: 1 after a restart, else 4
  };
  const Row rows[] = {
      {"S21;", true},         {"S11;", false},          {"CHAN2;", true},     {"CHAN1;", false},
      {"POIN 401;", true},    {"POIN 201;", false},     {"STAR 1E9;", true},  {"STOP 2E9;", true},
      {"SPAN 1E9;", true},    {"CENT 1E9;", true},      {"AVERREST;", true},  {"AVEROFF;AVERON;", true},
      {"REFP 2;", false},     {"SMOOON;", false},       {"FORM5;", false},    {"MARK1 1E9;", false},
      {"AVERFACT 8;", false, 5}, {"IFBW 1000;", false}, {"SWET 5;", false},   {"CONT;", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    Session s("sim:sweep_s=1");
    EXPECT_EQ(s.Ask("AVERFACT 4;AVERON;OPC?;NUMG 4;"), "+1.00000000000000E+000\n");
    for (const int k : s.analyzer().averagedSweeps()) ASSERT_EQ(k, 4);
    s.Write(r.command);
    for (const int k : s.analyzer().averagedSweeps()) ASSERT_EQ(k, r.restarts ? 0 : 4);
    // The sweep after a restart starts the average again at one.
    EXPECT_EQ(s.Ask("OPC?;SING;"), "+1.00000000000000E+000\n");
    const int expected = r.afterOneMore != 0 ? r.afterOneMore : r.restarts ? 1 : 4;
    for (const int k : s.analyzer().averagedSweeps()) ASSERT_EQ(k, expected);
  }
}

// The sweep time follows points and IF bandwidth; a set one is never shorter.
TEST(SimSweeps, SweepTimeFollowsPointsAndBandwidth) {
  struct Row {
    const char* commands;
    const char* sweepTime;
  };
  const Row rows[] = {
      {"", "+1.00500000000000E-001\n"},                      // 201 x 1.5 / 3000
      {"POIN 1601;", "+8.00500000000000E-001\n"},
      {"IFBW 10;", "+3.01500000000000E+001\n"},
      {"POIN 1601;IFBW 10;", "+2.40150000000000E+002\n"},    // four minutes
      {"IFBW 6000;POIN 3;", "+7.50000000000000E-004\n"},
      {"SWET 2;", "+2.00000000000000E+000\n"},
      {"SWET 1MS;", "+1.00500000000000E-001\n"},             // raised to the minimum
      {"SWET 2;IFBW 10;", "+3.01500000000000E+001\n"},
      {"SWET 2;SWET 0;", "+1.00500000000000E-001\n"},
  };
  for (const Row& r : rows) {
    Analyzer a;
    a.Receive(r.commands);
    a.Receive("SWET?;");
    EXPECT_EQ(a.PendingReply(), r.sweepTime) << r.commands;
  }
  Session s("sim:ifbw=100,sweep_s=5");
  EXPECT_EQ(s.Ask("IFBW?;"), "+1.00000000000000E+002\n");
  EXPECT_EQ(s.Ask("SWET?;"), "+5.00000000000000E+000\n");
  s.Write("POIN 1601;SWET 1;PRES;");
  EXPECT_EQ(s.Ask("SWET?;"), "+5.00000000000000E+000\n") << "the preset keeps the option's sweep time";
  EXPECT_EQ(s.Ask("IFBW?;"), "+1.00000000000000E+002\n");
}

// While "wait;" holds the parser, the input buffer fills and a write stalls,
// then times out with the bytes taken, as the bus handshake would.
TEST(SimSweeps, AWriteStallsWhileTheParserIsHeldAndItsBufferFull) {
  Session s("sim:sweep_s=90");
  s.Write("SING;wait;");
  std::string many;
  while (many.size() < 2 * Analyzer::kInputBufferBytes) many += "POIN?;";
  const microseconds start = s.Now();
  EXPECT_EQ(s.Write(many), ERR | TIMO);
  EXPECT_EQ(s.status().iberr, EABO);
  EXPECT_EQ(s.status().ibcntl, static_cast<long>(Analyzer::kInputBufferBytes));
  EXPECT_EQ(s.Now() - start, seconds(30));
  EXPECT_TRUE(s.analyzer().errors().empty()) << "nothing was lost";
  // What was taken runs once the sweep ends: the last whole query answers.
  s.Timeout(kT100s);
  EXPECT_EQ(s.Read(), "+2.01000000000000E+002\n");
  EXPECT_EQ(s.Now() - start, seconds(90));
}

// On the scaled clock a stop wakes a read waiting for the sweep.
TEST(SimSweeps, AStopWakesAReadWaitingOnTheScaledClock) {
  Session s("sim:sweep_s=600,timescale=1");
  StopSignal stop;
  ASSERT_TRUE(s.bus().WakeOnStop(&stop));
  s.Timeout(17);  // 1000 s
  s.Write("SING;wait;OUTPDATA;");
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.Request();
  });
  EXPECT_EQ(s.Read(), "");
  stopper.join();
  EXPECT_EQ(s.status().ibsta, ERR) << "stopped, not timed out";
  EXPECT_EQ(s.status().iberr, EABO);
  EXPECT_LT(s.Now(), seconds(600));
  s.bus().WakeOnStop(nullptr);
}

}  // namespace
}  // namespace quorlin::test
