// A sweep of more points than the analyzer holds, measured in segments on
// the simulated analyzer: one file of the exact grid, data that agrees with
// the device across the joins, the commands of each segment, the
// analyzer's own sweep put back, and a stop in a segment that files nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/save_measurement.h"
#include "gpib/cancel_bus.h"
#include "gpib/stop_signal.h"
#include "gpib/trace_bus.h"
#include "simulator/device_under_test.h"
#include "simulator/sim_bus.h"
#include "support/measure_requests.h"
#include "support/message_log.h"
#include "support/scratch_dir.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::test {
namespace {

double Distance(Complex a, Complex b) { return std::hypot(a.real - b.real, a.imag - b.imag); }

struct CompoundBench {
  sim::SimBus sim;
  std::vector<std::string> writes;  // what was sent, as --trace shows it
  gpib::TraceBus trace{sim, [this](const std::string& line) {
                         if (line.rfind("ibwrt", 0) != 0) return;
                         const std::size_t open = line.find('"');
                         writes.push_back(line.substr(open + 1, line.find('"', open + 1) - open - 1));
                       }};
  gpib::StopSignal stop;
  gpib::CancelBus bus{trace, stop};
  MessageLog log;
  CNetworkAnalyzer analyzer{bus, SilencedByStop(stop, log.Sink())};
  ScratchDir dir;
  std::vector<std::string> progress;
  std::vector<JobProgress> steps;  // as they came, with their step counts
  std::string stopAt;  // the progress text whose arrival requests a stop
  Job job{&stop, [this](const JobProgress& p) {
            progress.push_back(ProgressText(p));
            steps.push_back(p);
            if (!stopAt.empty() && progress.back() == stopAt) stop.Request();
          }};

  // The analyzer's own sweep before the measurement, other than the one asked for.
  void HoldOwnSweep() {
    ASSERT_TRUE(analyzer.Open(16));
    ASSERT_TRUE(analyzer.Send("POIN 401;STAR 1E9;STOP 2E9;"));
    writes.clear();
  }
  SaveOutcome Measure(const SweepSetup& sweep, TraceFormat format = TraceFormat::kForm4) {
    SaveRequest request = SaveTo(dir / "wide.s2p", Timestamp{7, 2, 2008, 3, 38, 55}, format);
    request.plan.sweep = sweep;
    return MeasureAndSaveS2p(analyzer, request, SilencedByStop(stop, log.Sink()), &job);
  }
  // The settings sent with these mnemonics, in order.
  std::vector<std::string> Settings() const {
    std::vector<std::string> out;
    for (const std::string& w : writes)
      for (const char* mnemonic : {"POIN ", "STAR ", "STOP "})
        if (w.rfind(mnemonic, 0) == 0) out.push_back(w);
    return out;
  }
  long Count(const std::string& command) const { return std::count(writes.begin(), writes.end(), command); }
};

SweepSetup Wide(std::optional<int> average = {}) {
  SweepSetup s;
  s.points = 5001;
  s.startHz = 300e3;
  s.stopHz = 3e9;
  s.averagingFactor = average;
  return s;
}

TEST(CompoundSweep, FiveThousandOnePointsAsOneExactGrid) {
  const struct {
    const char* name;
    TraceFormat format;
    std::optional<int> average;
  } rows[] = {
      {"FORM4, single sweeps", TraceFormat::kForm4, {}},
      {"FORM5, averaged", TraceFormat::kForm5, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CompoundBench b;
    b.HoldOwnSweep();
    const SaveOutcome saved = b.Measure(Wide(row.average), row.format);
    ASSERT_EQ(saved.result, SaveResult::kWritten) << saved.line;
    EXPECT_TRUE(b.log.Failures().empty());
    EXPECT_EQ(saved.line, "wrote " + (b.dir / "wide.s2p") + " (5001 points)");

    // The most read from the analyzer's answer, then each segment's stimulus, then the analyzer's own back.
    EXPECT_EQ(b.Settings(), (std::vector<std::string>{
                                "POIN 5.001000E+003 ;",
                                "POIN 1.601000E+003 ;", "STAR 3.000000E+005 ;", "STOP 9.602040E+008 ;",
                                "POIN 1.601000E+003 ;", "STAR 9.602040E+008 ;", "STOP 1.920108E+009 ;",
                                "POIN 1.601000E+003 ;", "STAR 1.920108E+009 ;", "STOP 2.880012E+009 ;",
                                "POIN 2.010000E+002 ;", "STAR 2.880012E+009 ;", "STOP 3.000000E+009 ;",
                                "POIN 4.010000E+002 ;", "STAR 1.000000E+009 ;", "STOP 2.000000E+009 ;",
                            }));
    // Each segment's four parameters swept as a single sweep's are.
    EXPECT_EQ(b.Count("OUTPDATA;"), 16);
    EXPECT_EQ(b.Count("SING;"), row.average ? 0 : 16);
    EXPECT_EQ(b.Count("AVERREST;"), row.average ? 16 : 0);
    EXPECT_EQ(b.Count("OPC?;NUMG 3;"), row.average ? 16 : 0);
    const sim::SimulatedAnalyzer& a = b.sim.analyzer();
    EXPECT_EQ(a.settings().points, 401);
    EXPECT_EQ(a.settings().startHz, 1e9);
    EXPECT_EQ(a.settings().stopHz, 2e9);

    const TouchstoneResult read = ReadTouchstoneFile(b.dir / "wide.s2p");
    ASSERT_TRUE(read) << read.error;
    const TouchstoneData& data = *read.data;
    ASSERT_EQ(data.frequencies.size(), 5001u);
    ASSERT_EQ(saved.measurement->frequencies.size(), 5001u);
    const double tolerance = 6 * sim::DeviceUnderTest::kNoiseSigma * std::sqrt(2.0) + 1e-5;
    for (std::size_t i = 0; i < data.frequencies.size(); ++i) {
      const double exact = 300e3 + static_cast<double>(i) * 599940.0;
      ASSERT_EQ(saved.measurement->frequencies[i], exact) << i;
      ASSERT_NEAR(data.frequencies[i], exact, 1e-3) << i;
      for (int s = 0; s < kSparamCount; ++s)
        ASSERT_LT(Distance(data.sparams[static_cast<std::size_t>(s)][i], sim::DeviceUnderTest::Ideal(s, exact)),
                  tolerance)
            << "S-parameter " << s << " point " << i;
    }
    // Across each join the trace moves as little as between its neighbours.
    const std::vector<Complex>& s21 = data.sparams[kS21];
    for (const std::size_t join : {1600u, 3200u, 4800u}) {
      const double across = Distance(s21[join + 1], s21[join]);
      const double besides = std::max(Distance(s21[join], s21[join - 1]), Distance(s21[join + 2], s21[join + 1]));
      EXPECT_LT(across, 2 * besides + 2 * tolerance) << "join at " << join;
    }
    // The header of one sweep.
    EXPECT_EQ(saved.measurement->readout.points, 5001);
    EXPECT_EQ(saved.measurement->readout.startHz, 300e3);
    EXPECT_EQ(saved.measurement->readout.stopHz, 3e9);
    EXPECT_EQ(saved.measurement->readout.averagingOn, row.average.has_value());
  }
}

TEST(CompoundSweep, ProgressNamesTheSegmentAsASeriesNamesItsRun) {
  CompoundBench b;
  ASSERT_EQ(b.Measure(Wide()).result, SaveResult::kWritten);
  for (const char* text : {"segment 1 of 4: setting 300000 Hz to 960204000 Hz, 1601 points",
                           "segment 3 of 4: reading S21 (2 of 4)",
                           "segment 4 of 4: setting 2880012000 Hz to 3000000000 Hz, 201 points",
                           "putting back the analyzer's 300000 Hz to 3000000000 Hz, 201 points"})
    EXPECT_NE(std::find(b.progress.begin(), b.progress.end(), text), b.progress.end()) << text;
}

TEST(CompoundSweep, AStopInASegmentWritesNothing) {
  for (const char* at : {"segment 2 of 4: reading S12 (3 of 4)", "segment 2 of 4: setting 960204000 Hz to "
                                                                   "1920108000 Hz, 1601 points"}) {
    SCOPED_TRACE(at);
    CompoundBench b;
    b.stopAt = at;
    const SaveOutcome saved = b.Measure(Wide());
    EXPECT_EQ(saved.result, SaveResult::kCancelled);
    EXPECT_EQ(saved.line, kMeasurementCancelled);
    EXPECT_FALSE(std::filesystem::exists(b.dir / "wide.s2p"));
    EXPECT_TRUE(std::filesystem::is_empty(b.dir.path()));
    EXPECT_TRUE(b.log.Failures().empty());
    // Nothing of segment 3 was asked for.
    EXPECT_EQ(b.Count("STAR 1.920108E+009 ;"), 0);
  }
}

// An analyzer that sweeps fewer points than the family's most gets more segments, told by its answer.
TEST(CompoundSweep, AnAnalyzerOfFewerPointsGetsMoreSegments) {
  CompoundBench b;
  b.sim.analyzer().SetMostPoints(801);
  const SaveOutcome saved = b.Measure(Wide());
  ASSERT_EQ(saved.result, SaveResult::kWritten) << saved.line << ": " << ::testing::PrintToString(b.log.Failures())
                                                << ::testing::PrintToString(b.log.causes);
  const std::vector<std::string> settings = b.Settings();
  EXPECT_EQ(std::count(settings.begin(), settings.end(), "POIN 1.601000E+003 ;"), 0);
  EXPECT_EQ(std::count(settings.begin(), settings.end(), "POIN 8.010000E+002 ;"), 6);
  EXPECT_EQ(saved.measurement->frequencies.size(), 5001u);
  EXPECT_NE(std::find(b.progress.begin(), b.progress.end(), "segment 7 of 7: reading S22 (4 of 4)"), b.progress.end());
  // The step count follows the plan made again: from the first segment on it is the steps there are.
  const auto first = std::find_if(b.steps.begin(), b.steps.end(), [](const JobProgress& p) { return p.segment == 1; });
  ASSERT_NE(first, b.steps.end());
  EXPECT_EQ(first->steps, b.steps.back().step);
}

TEST(CompoundSweep, ASegmentTheAnalyzerHoldsOtherwiseFailsAndTheSweepIsPutBack) {
  CompoundBench b;
  b.HoldOwnSweep();
  SweepSetup beyond = Wide();
  // The simulated analyzer stops at 6 GHz: the last segment would be clamped.
  beyond.startHz = 2e9;
  beyond.stopHz = 7e9;
  const SaveOutcome saved = b.Measure(beyond);
  EXPECT_EQ(saved.result, SaveResult::kNotMeasured);
  const std::vector<std::string> failures = b.log.Failures();
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures.front().rfind("error in segment ", 0), 0u) << failures.front();
  EXPECT_EQ(b.sim.analyzer().settings().points, 401);
  EXPECT_EQ(b.sim.analyzer().settings().startHz, 1e9);
  EXPECT_EQ(b.sim.analyzer().settings().stopHz, 2e9);
  EXPECT_FALSE(std::filesystem::exists(b.dir / "wide.s2p"));
}

}  // namespace
}  // namespace quorlin::test
