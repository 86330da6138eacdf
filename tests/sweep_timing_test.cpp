// Sweeps in time through the driver: what a measurement sends with
// averaging off and on, how long its waits for sweeps may last, the noise
// of a complete average against a single sweep's, and that a command ends
// where nothing after it could succeed.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analyzer/network_analyzer.h"
#include "analyzer/sweep_wait.h"
#include "app/bus_factory.h"
#include "app/measurement.h"
#include "gpib/trace_bus.h"
#include "simulator/device_under_test.h"
#include "simulator/sim_bus.h"
#include "analyzer_fixture.h"
#include "support/measure_requests.h"
#include "support/message_log.h"
#include "support/why.h"

namespace quorlin::test {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

TEST(SweepWait, TheTimeoutGrowsOnlyWhenTheSweepsNeedIt) {
  const struct {
    const char* situation;
    std::optional<microseconds> normal;
    microseconds sweeps;
    std::optional<microseconds> raised;
  } rows[] = {
      {"an ordinary sweep", seconds(30), microseconds(100'500), std::nullopt},
      // 12 s and 1.2 s margin and 2 s: 15.2 s, more than half of 30 s.
      {"just over half the timeout", seconds(30), seconds(12), seconds(46)},
      {"a margin that just fits half", seconds(30), microseconds(11'818'181), std::nullopt},
      // 30 + 90 + 9 + 2.
      {"a sweep of 90 s", seconds(30), seconds(90), seconds(131)},
      // 30 + 40 + 4 + 2.
      {"16 sweeps of 2.5 s", seconds(30), seconds(40), seconds(76)},
      // 1 + 0.3 + 0.03 + 2, up to whole seconds.
      {"a short timeout", seconds(1), microseconds(300'000), seconds(4)},
      {"no limit at all", std::nullopt, seconds(1000), std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.situation);
    EXPECT_EQ(TimeoutForSweeps(row.normal, row.sweeps), row.raised);
  }
  EXPECT_EQ(SweepsText(1, 90), "1 sweep of 90 s");
  EXPECT_EQ(SweepsText(16, 2.5), "16 sweeps of 2.5 s");
  EXPECT_EQ(SweepsText(1, 0.1005), "1 sweep of 0.101 s");
  EXPECT_EQ(SweepsText(4, 240.2), "4 sweeps of 240 s");
}

// A measurement through the bus string given, every call recorded.
std::unique_ptr<gpib::Bus> Made(const std::string& busString) {
  Result<std::unique_ptr<gpib::Bus>> made = MakeBus(busString);
  if (!made) ADD_FAILURE() << Why(made);
  if (!made) return std::make_unique<sim::SimBus>();
  return std::move(*made);
}

struct Traced {
  explicit Traced(const std::string& busString) : transport(Made(busString)) {}
  Result<TwoPort> Measure(const MeasurePlan& plan) { return MeasureAllFourSparams(analyzer, 16, plan, log.Sink()); }
  // The bytes written, from the first channel command of the traces on.
  std::vector<std::string> TraceCommands() const {
    std::vector<std::string> out;
    for (const std::string& line : calls) {
      if (line.rfind("ibwrt(", 0) == 0) {
        const std::size_t open = line.find('"');
        out.push_back(line.substr(open + 1, line.find("\", ", open) - open - 1));
      } else if (line.rfind("SetTimeout(", 0) == 0 || line.find("IbcTMO") != std::string::npos) {
        out.push_back(line);
      }
    }
    const auto first = std::find(out.begin(), out.end(), "AVERO?;");
    return {first, out.end()};
  }

  std::unique_ptr<gpib::Bus> transport;
  std::vector<std::string> calls;
  gpib::TraceBus trace{*transport,
                       [this](const std::string& line) { calls.push_back(line.substr(0, line.find(" ->"))); }};
  MessageLog log;
  CNetworkAnalyzer analyzer{trace, log.Sink()};
};

// The residual noise of the four traces against the noiseless device, rms.
double Noise(const TwoPort& m) {
  double sum = 0;
  std::size_t n = 0;
  for (SparamIndex s = 0; s < kSparamCount; ++s)
    for (std::size_t i = 0; i < m.points(); ++i) {
      const Complex e = m.sparams[static_cast<std::size_t>(s)][i] - sim::DeviceUnderTest::Ideal(s, m.frequencies[i]);
      sum += e.real * e.real + e.imag * e.imag;
      ++n;
    }
  return std::sqrt(sum / static_cast<double>(n));
}

// The four parameters' commands with sweep between the format and the read.
std::vector<std::string> PerParameter(const std::vector<std::string>& sweep) {
  std::vector<std::string> out{"AVERO?;"};
  for (const char* s : {"S11;", "S21;", "S12;", "S22;"}) {
    out.insert(out.end(), {"CHAN1;", s, "form4;"});
    out.insert(out.end(), sweep.begin(), sweep.end());
    out.insert(out.end(), {"OUTPDATA;", "CONT;"});
  }
  return out;
}

// On the time-keeping simulator (its clock scaled): averaging off sends
// exactly one "SING;" per parameter, nothing else around it; averaging on
// (factor 16, switched on by the set-up as --average does) restarts the
// average and waits for 16 fresh sweeps, so the noise falls to a quarter
// of a single sweep's. Measured on seed 1: 0.250 for factor 16, 0.488 for
// factor 4 (a half); the tolerance, 12 % either way, is about three times
// the spread of a ratio of two rms values over 804 points each.
TEST(SweepTiming, AveragedTracesHoldACompleteAverage) {
  Traced single("sim:timescale=200");
  const Result<TwoPort> one = single.Measure(PlanIn(TraceFormat::kForm4));
  ASSERT_TRUE(one) << single.log.Failures().size();
  EXPECT_TRUE(single.log.Failures().empty());
  EXPECT_EQ(single.TraceCommands(), PerParameter({"SING;", "wait;"}));
  EXPECT_EQ(one->readout.averagingOn, std::optional<bool>(false));

  const struct {
    const char* situation;
    int factor;
    double least, most;  // the noise against a single sweep's
  } rows[] = {
      {"factor 16", 16, 0.22, 0.28},
      {"factor 4", 4, 0.44, 0.56},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.situation);
    Traced averaged("sim:timescale=200");
    MeasurePlan plan = PlanIn(TraceFormat::kForm4);
    plan.sweep.averagingFactor = row.factor;
    const Result<TwoPort> avg = averaged.Measure(plan);
    ASSERT_TRUE(avg);
    EXPECT_TRUE(averaged.log.Failures().empty());
    const std::string groups = "OPC?;NUMG " + std::to_string(row.factor) + ";";
    EXPECT_EQ(averaged.TraceCommands(), PerParameter({"AVERREST;", groups, "wait;"}));
    EXPECT_EQ(avg->readout.averagingOn, std::optional<bool>(true));
    EXPECT_EQ(avg->readout.averagingFactor, row.factor);
    const double ratio = Noise(*avg) / Noise(*one);
    EXPECT_GE(ratio, row.least);
    EXPECT_LE(ratio, row.most);
  }
}

// A sweep of 90 s on the 30 s timeout: each reply that waits for it gets
// 30 + 90 + 9 + 2 s, and the timeout it was opened with comes back after.
TEST(SweepTiming, ALongSweepGetsItsTimeAndTheTimeoutComesBack) {
  Traced run("sim:sweep_s=90");
  const Result<TwoPort> m = run.Measure(PlanIn(TraceFormat::kForm5));
  ASSERT_TRUE(m) << (run.log.causes.empty() ? "" : run.log.causes.back());
  std::vector<std::string> expected{"AVERO?;"};
  for (const char* s : {"S11;", "S21;", "S12;", "S22;"})
    expected.insert(expected.end(), {"CHAN1;", s, "form5;", "SetTimeout(ud=16, 131 s)", "SING;", "wait;",
                                     "OUTPDATA;", "ibconfig(ud=16, IbcTMO, 14)", "CONT;"});
  EXPECT_EQ(run.TraceCommands(), expected);

  // Averaged 4 times through a bus that keeps timeout codes only, as a
  // library does: 30 + 360 + 36 + 2 s is T1000s, and a timeout meanwhile
  // says what it waited for.
  RecordingBus bus;
  AnswerTypicalConfig(bus);
  bus.Answer("SWET?;", "+9.00000000000000E+001\n");
  bus.Answer("AVERFACT?;", "+4.00000000000000E+000\n");
  bus.Answer("AVERO?;", "+1.00000000000000E+000\n");
  bus.FailRead("OPC?;NUMG 4;");
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  EXPECT_FALSE(MeasureAllFourSparams(analyzer, 16, PlanIn(TraceFormat::kForm4), log.Sink()));
  ASSERT_GE(log.causes.size(), 1u);
  EXPECT_EQ(log.Failures().front(), "error in read sparam from channel");
  EXPECT_EQ(log.causes.front(), "S11: no answer within 1000 s from address 16 (4 sweeps of 90 s expected)");
  std::vector<std::vector<long>> timeouts;
  for (const RecordingBus::Call& call : bus.calls())
    if (call.name == "ibconfig" && call.args.front() == gpib::IbcTMO) timeouts.push_back(call.args);
  EXPECT_EQ(timeouts, (std::vector<std::vector<long>>{{gpib::IbcTMO, 17}, {gpib::IbcTMO, gpib::kT30s}}));
}

// A failed open or readout ends measure and peak there: the failures of
// what was tried, no sweep, no data read, the analyzer handed back.
TEST(SweepTiming, ACommandEndsWhereTheNextStepCannotSucceed) {
  const struct {
    const char* situation;
    const char* bus;
    std::vector<std::string> failures;
  } rows[] = {
      {"nothing listens", "sim:nolistener", {"GPIBERROR_debu_on"}},
      {"no identification", "sim:timeout=IDN?", {"error in VNA getconfig (IDN)"}},
      {"no point count", "sim:timeout=POIN?", {"error in VNA getconfig points"}},
      {"a garbled stop frequency", "sim:garbage=STOP?", {"error in FreqRange (read)", "error in VNA getconfig freq"}},
      {"no span", "sim:timeout=SPAN?", {"error in VNA getconfig span"}},
  };
  for (const auto& row : rows) {
    for (const bool peak : {false, true}) {
      SCOPED_TRACE(std::string(row.situation) + (peak ? " (peak)" : " (measure)"));
      Traced run(row.bus);
      if (peak) {
        EXPECT_EQ(PeakSweepReport(run.analyzer, 16, Sweeps(3), run.log.Sink()), "");
      } else {
        EXPECT_FALSE(run.Measure(PlanIn(TraceFormat::kForm4)));
      }
      EXPECT_EQ(run.log.Failures(), row.failures);
      for (const std::string& call : run.calls)
        for (const char* sweep : {"OUTPDATA", "SING;", "NUMG", "AVERO?;", "CHAN1;"})
          EXPECT_EQ(call.find(sweep), std::string::npos) << call;
      EXPECT_EQ(run.calls.back(), "ibloc(ud=16)");
    }
  }
}

}  // namespace
}  // namespace quorlin::test
