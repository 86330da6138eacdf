/*
 * Measures through the bus under test and through an in-process simulator on the same seed, then
 * compares the two outcomes. The simulator's run supplies the expected values and has to succeed
 * first, so that two equal failures cannot pass. The settings check does the same with two runs of
 * the command-line program.
 */
#include "support/sim_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyzer/network_analyzer.h"
#include "app/measurement.h"
#include "simulator/sim_bus.h"
#include "support/message_log.h"
#include "support/run_process.h"
#include "touchstone/s2p_writer.h"

namespace quorlin::test {

namespace {

// Replaces the time of both runs, so that the file texts cannot differ by the moment of measuring.
constexpr Timestamp kFixedTime{3, 14, 2024, 15, 9, 26};

struct Outcome {
  bool ok = false;
  std::vector<std::string> failures;
  std::vector<std::string> reports;
  std::string s2p;
};

Outcome Measure(gpib::Bus& bus, bool form5) {
  MessageLog log;
  Outcome o;
  {
    // The analyzer lives in this inner scope, so anything it logs on destruction is in the log
    // before it is copied below.
    CNetworkAnalyzer analyzer(bus, log.Sink());
    MeasurePlan plan;
    plan.format = form5 ? TraceFormat::kForm5 : TraceFormat::kForm4;
    plan.report = ShowReport::kYes;
    o.ok = MeasureAllFourSparams(analyzer, 16, plan, log.Sink()).ok();
    TwoPort measured = analyzer.Measurement();
    measured.taken = kFixedTime;
    o.s2p = FormatS2p(measured, "I'm lazy");
  }
  o.failures = log.Failures();
  o.reports = log.Reports();
  return o;
}

}  // namespace

void ExpectSameMeasurementAsSimBus(gpib::Bus& bus, bool form5, std::uint64_t seed) {
  sim::SimBus local(seed);
  const Outcome expected = Measure(local, form5);
  ASSERT_TRUE(expected.ok);
  const Outcome got = Measure(bus, form5);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.failures, expected.failures);
  EXPECT_EQ(got.reports, expected.reports);
  // Stops here unless there is exactly one report, since the next check indexes it.
  ASSERT_EQ(expected.reports.size(), 1u);
  EXPECT_NE(expected.reports[0].find("points = 201\n"), std::string::npos);
  EXPECT_EQ(got.s2p, expected.s2p);
}

void ExpectSameSettingsAsSimBus(const std::string& busString, std::uint64_t seed) {
  const ProcessResult remote = RunProcess({CliPath(), "--bus", busString, "settings"});
  const ProcessResult viaSim = RunProcess({CliPath(), "--bus", "sim:seed=" + std::to_string(seed), "settings"});
  EXPECT_EQ(remote.exitStatus, 0) << remote.err;
  EXPECT_EQ(remote.out, viaSim.out);
  EXPECT_EQ(remote.err, viaSim.err);
  EXPECT_NE(viaSim.out.find("IDN string = "), std::string::npos);
}

}  // namespace quorlin::test
