// The command sequences shared by the dialog's buttons and the command line.

#include "app/measurement.h"
#include "app/save_measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "analyzer_fixture.h"
#include "simulator/sim_bus.h"
#include "simulator/device_under_test.h"
#include "support/measure_requests.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::test {
namespace {

TEST(Measurement, AveragingAndSmoothingSendTheirSettings) {
  RecordingBus bus;
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  SwitchOnAveragingAndSmoothing(analyzer, 16);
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
  CNetworkAnalyzer analyzer(bus, log.Sink());
  PeakSweepReport(analyzer, 16, Sweeps(2), log.Sink());
  const std::vector<std::string> written = bus.Written();
  const std::vector<std::string> setUp{"CHAN1;", "S21;", "POIN 4.010000E+002 ;", "REFP 7.500000E+000 ;",
                                       "REFV 0.000000E+000 ;", "form4;", "SWET?;", "AVERO?;"};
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
  sim::SimBus bus;
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  const std::vector<std::string> lines = SplitLines(PeakSweepReport(analyzer, 16, Sweeps(10), log.Sink()));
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
  EXPECT_EQ(analyzer.numPoints, 401);
  EXPECT_EQ(analyzer.frequencies[400], 3e9);
}

// A sweep whose read fails has no peak of its own: the last good trace is not reported as it.
TEST(Measurement, PeakOfAFailedReadSaysSo) {
  sim::SimBus bus;
  bus.analyzer().InjectFault({"OUTPDATA", sim::FaultKind::kTimeout, "", 1, 1});
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  const std::vector<std::string> lines = SplitLines(PeakSweepReport(analyzer, 16, Sweeps(3), log.Sink()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(ParsePeakLine(lines[0]).index, 0);
  EXPECT_EQ(lines[1], "[1] read failed");
  EXPECT_EQ(ParsePeakLine(lines[2]).index, 2);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"error in read sparam from channel"});
}

// The layout the driver decodes is the one it asks for, whatever the analyzer was left in.
TEST(Measurement, PeakSweepsAskForTheirLayout) {
  for (const bool form5 : {false, true}) {
    SCOPED_TRACE(form5 ? "FORM5" : "FORM4");
    sim::SimBus bus;
    bus.analyzer().settings().format = form5 ? sim::OutputFormat::kForm4 : sim::OutputFormat::kForm5;
    MessageLog log;
    CNetworkAnalyzer analyzer(bus, log.Sink());
    const PeakLine p = ParsePeakLine(SplitLines(PeakSweepReport(analyzer, 16, Sweeps(1, FormatOf(form5)), log.Sink())).at(0));
    EXPECT_TRUE(log.messages.empty());
    EXPECT_NEAR(p.db, 20 * std::log10(sim::DeviceUnderTest::kPeakGain), 0.05);
  }
}

// Channel 2's readout gives channel 2's grid; channel 1 keeps the dialog's order.
TEST(Measurement, TheChannelIsSelectedBeforeTheReadout) {
  for (const int channel : {1, 2}) {
    SCOPED_TRACE(channel);
    RecordingBus bus;
    AnswerTypicalConfig(bus);
    MessageLog log;
    CNetworkAnalyzer analyzer(bus, log.Sink());
    MeasurePlan plan;
    plan.channel = channel;
    (void)MeasureAllFourSparams(analyzer, 16, plan, log.Sink());
    const std::vector<std::string> written = bus.Written();
    const auto idn = std::find(written.begin(), written.end(), "IDN?;");
    ASSERT_NE(idn, written.end());
    const std::vector<std::string> before(written.begin(), idn);
    const std::vector<std::string> expected =
        channel == 1 ? std::vector<std::string>{"DEBU ON;"} : std::vector<std::string>{"DEBU ON;", "CHAN2;"};
    EXPECT_EQ(before, expected);
  }
}

// Every number of the readout keeps all its digits: a 109 Hz sweep near
// 1.2 GHz, which 32-bit floats would flatten onto one frequency.
TEST(Measurement, ANarrowSweepIsFiledWithExactFrequencies) {
  sim::SimBus bus;
  bus.analyzer().settings().startHz = 1.23456789e9;
  bus.analyzer().settings().stopHz = 1.234567999e9;
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  ScratchDir dir;
  const std::string path = dir / "narrow.s2p";
  ASSERT_EQ(MeasureAndSaveS2p(analyzer, SaveTo(path, Timestamp{7, 2, 2008, 3, 38, 55}, TraceFormat::kForm4, ShowReport::kYes),
                              log.Sink())
                .result,
            SaveResult::kWritten);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{});
  ASSERT_EQ(log.Reports().size(), 1u);
  const std::string report = log.Reports()[0];
  EXPECT_NE(report.find("start freq = 1234567890.000000\nstop freq = 1234567999.000000\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\nspan = 109.000000\n"), std::string::npos) << report;

  const TouchstoneResult file = ReadTouchstoneFile(path);
  ASSERT_TRUE(file) << file.error;
  ASSERT_EQ(file.data->frequencies.size(), 201u);
  for (std::size_t i = 0; i < 201; ++i) {
    const double expected = 1234567890.0 + static_cast<double>(i) * (109.0 / 200);
    EXPECT_NEAR(file.data->frequencies[i], expected, 0.051) << i;  // the file holds 0.1 Hz steps
  }
}

// The simulated amplifier's -3 dB bandwidth, interpolated. At 201 points it
// is 200.1 MHz (scikit-rf's interpolation of the same samples: 904.99 to
// 1105.09 MHz), where the nearest samples say 210 MHz. At 1601 points it
// closes in on the model's own: the points exactly 3 dB below its 20 dB
// peak, f0 / Q * sqrt(10^0.3 - 1) = 199.53 MHz apart (the nearest samples
// say 198.73 MHz).
TEST(Measurement, TheAmplifiersBandwidthIsInterpolated) {
  const double model = sim::DeviceUnderTest::kCentreHz / sim::DeviceUnderTest::kGainQ * std::sqrt(std::pow(10.0, 0.3) - 1);
  const struct {
    int points;
    double bandwidth;
  } rows[] = {{201, 200.1e6}, {1601, model}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.points);
    sim::SimBus bus;
    bus.analyzer().settings().points = r.points;
    MessageLog log;
    CNetworkAnalyzer analyzer(bus, log.Sink());
    ASSERT_TRUE(MeasureAllFourSparams(analyzer, 16, MeasurePlan{}, log.Sink()));
    const MarkerRecord m =
        FindPeakInterpolated(analyzer.frequencies, analyzer.sparams[1], static_cast<std::size_t>(r.points));
    EXPECT_NEAR(m.upperFreq - m.lowerFreq, r.bandwidth, 0.5e6) << m.lowerFreq << " to " << m.upperFreq;
  }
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
