// The command sequences shared by the dialog's buttons and the command line.

#include "app/measurement.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "analyzer_fixture.h"
#include "simulator/sim_bus.h"
#include "simulator/device_under_test.h"
#include "support/run_process.h"

namespace quorlin::test {
namespace {

TEST(Measurement, AveragingAndSmoothingSendTheirSettings) {
  RecordingBus bus;
  MessageLog log;
  CNetworkAnalyzer va(bus, log.Sink());
  SwitchOnAveragingAndSmoothing(va, 16);
  EXPECT_EQ(bus.Written(), (std::vector<std::string>{"DEBU ON;", "AVERFACT 5.000000E+000 ;", "AVERON;",
                                                     "SMOOAPER 1.000000E+000 ;", "SMOOON;"}));
  // Left in remote: no go-to-local.
  EXPECT_EQ(bus.CallNames().back(), "ibwrt");
  EXPECT_TRUE(log.messages.empty());
}

TEST(Measurement, PeakSweepsSendTheirSetUpOnce) {
  RecordingBus bus;
  AnswerTypicalConfig(bus);
  bus.Answer("OUTPDATA;", "");
  MessageLog log;
  CNetworkAnalyzer va(bus, log.Sink());
  PeakSweepReport(va, 16, 2);
  const std::vector<std::string> written = bus.Written();
  const std::vector<std::string> setUp{"CHAN1;", "S21;", "POIN 4.010000E+002 ;", "REFP 7.500000E+000 ;",
                                       "REFV 0.000000E+000 ;"};
  const std::vector<std::string> sweep{"SING;", "wait;", "OUTPDATA;", "CONT;"};
  std::vector<std::string> tail(setUp);
  for (int k = 0; k < 2; ++k) tail.insert(tail.end(), sweep.begin(), sweep.end());
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(written.end() - static_cast<long>(tail.size()), written.end()), tail);
  EXPECT_EQ(bus.CallNames().back(), "ibloc");
}

// "[k] max LEVEL dB @ FREQ MHz"
struct PeakLine {
  int index = -1;
  double db = 0;
  double mhz = 0;
};

PeakLine ParsePeakLine(const std::string& line) {
  PeakLine p;
  const std::size_t close = line.find(']');
  const std::size_t max = line.find("] max ");
  const std::size_t at = line.find(" dB @ ");
  if (line.empty() || line[0] != '[' || close == std::string::npos || max != close || at == std::string::npos ||
      line.size() < 4 || line.substr(line.size() - 4) != " MHz")
    return p;
  std::from_chars(line.data() + 1, line.data() + close, p.index);
  std::from_chars(line.data() + max + 6, line.data() + at, p.db);
  std::from_chars(line.data() + at + 6, line.data() + line.size() - 4, p.mhz);
  return p;
}

TEST(Measurement, PeakSweepsFindTheSimulatedAmplifiersPeak) {
  gpib::SimBus bus;
  MessageLog log;
  CNetworkAnalyzer va(bus, log.Sink());
  const std::vector<std::string> lines = SplitLines(PeakSweepReport(va, 16, 10));
  EXPECT_TRUE(log.messages.empty());
  ASSERT_EQ(lines.size(), 10u);
  const double peakDb = 20 * std::log10(sim::DeviceUnderTest::kPeakGain);
  // 401 points over 300 kHz to 3 GHz: a step of about 7.5 MHz.
  const double step = (3e9 - 300e3) / 400 / 1e6;
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(lines[static_cast<std::size_t>(k)]);
    const PeakLine p = ParsePeakLine(lines[static_cast<std::size_t>(k)]);
    EXPECT_EQ(p.index, k);
    EXPECT_NEAR(p.db, peakDb, 0.05);
    EXPECT_NEAR(p.mhz, sim::DeviceUnderTest::kCentreHz / 1e6, step);
  }
  EXPECT_EQ(va.numPoints, 401);
  EXPECT_EQ(va.frequencies[400], 3e9);
}

TEST(Measurement, PeakOfANeverReadTracePrintsMinusInfinity) {
  RecordingBus bus;
  AnswerTypicalConfig(bus);
  MessageLog log;
  CNetworkAnalyzer va(bus, log.Sink());
  const std::string report = PeakSweepReport(va, 16, 1);
  EXPECT_EQ(report.rfind("[0] max -inf dB @ 0.300000 MHz\n", 0), 0u) << report;
}

TEST(Measurement, PeakCommandPrintsTenLines) {
  const ProcessResult r = RunProcess({CliPath(), "--bus", "sim", "peak"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(ParsePeakLine(lines[9]).index, 9);
}

}  // namespace
}  // namespace quorlin::test
