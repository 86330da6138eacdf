// The configuration readout against the simulated analyzer, through the same
// bus interface as hardware.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "analyzer/network_analyzer.h"
#include "simulator/sim_bus.h"
#include "support/message_log.h"

namespace quorlin::test {
namespace {

using std::chrono::seconds;

// Initialize has to succeed before GetConfig. GetConfig then fills the analyzer's public fields
// and, with displaySettings on, hands one report to the log's sink.
TEST(SimReadout, ReadsThePresetConfiguration) {
  sim::SimBus bus;
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  analyzer.displaySettings = true;
  ASSERT_EQ(analyzer.Initialize(16), 0);
  ASSERT_EQ(analyzer.GetConfig(), 0);
  EXPECT_TRUE(log.Failures().empty());
  ASSERT_EQ(log.Reports().size(), 1u);
  const std::string report = log.Reports()[0];
  // rfind with position 0 can match only at the very start, so a result of 0 means the report
  // begins with the identification and the blank line after it.
  EXPECT_EQ(report.rfind(std::string("IDN string = ") + sim::SimulatedAnalyzer::kIdentification + "\n\n", 0), 0u)
      << report;
  // The span follows from the two lines before it: 3000000000 - 300000 = 2999700000 Hz.
  for (const char* line : {"points = 201\n", "start freq = 300000.000000\n", "stop freq = 3000000000.000000\n",
                           "span = 2999700000.000000\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line;
  EXPECT_EQ(analyzer.numPoints, 201);
  // With 201 points the last index is 200, and its frequency has to be the stop frequency.
  EXPECT_EQ(analyzer.frequencies[200], 3e9);
  // This looks at the simulator's own state, so it shows that a command reached the analyzer and
  // not just that replies were parsed.
  EXPECT_TRUE(bus.analyzer().settings().debugEcho);
}

// The count read again with the frequency range is 0 although the first was
// not (a fuzzing find): the readout fails instead of reporting no points.
TEST(SimReadout, SecondPointCountOfZeroFailsTheReadout) {
  sim::SimBus bus;
  // The injected reply is 0.1, not a plain 0: it becomes 0 once it is taken as a whole number, as
  // numPoints shows below.
  bus.analyzer().InjectFault({"POIN?", sim::FaultKind::kReply, "+1.00000000000000E-001\n", 1, 1});
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  analyzer.displaySettings = true;
  ASSERT_EQ(analyzer.Initialize(16), 0);
  EXPECT_EQ(analyzer.GetConfig(), 1);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"error in VNA getconfig points"});
  EXPECT_TRUE(log.Reports().empty());
  EXPECT_EQ(analyzer.numPoints, 0);
  // The rejected query is the last command the analyzer saw, so the readout stops there and asks
  // for nothing more.
  EXPECT_EQ(bus.analyzer().commandLog().back(), "POIN?");
}

TEST(SimReadout, SettingsWrittenAreReadBack) {
  sim::SimBus bus;
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  ASSERT_EQ(analyzer.Initialize(16), 0);
  // Points returns the count itself, whereas the setters below return 0 for success.
  EXPECT_EQ(analyzer.Points(true, 401), 401);
  EXPECT_EQ(analyzer.FreqRange(true, 1e8, 2e9), 0);
  EXPECT_EQ(analyzer.RefPos(true, 7.5f), 0);
  EXPECT_EQ(analyzer.Averaging(true, true, 5), 0);
  EXPECT_EQ(analyzer.Smoothing(true, true, 1.0f), 0);
  ASSERT_EQ(analyzer.GetConfig(), 0);
  EXPECT_EQ(analyzer.numPoints, 401);
  EXPECT_EQ(analyzer.startFrequency, 1e8);
  EXPECT_EQ(analyzer.stopFrequency, 2e9);
  EXPECT_EQ(analyzer.refPos, 7.5f);
  EXPECT_EQ(analyzer.averagingFactor, 5);
  EXPECT_EQ(analyzer.smoothingAperture, 1.0f);
  EXPECT_TRUE(log.Failures().empty());
  // After the preset the field has to fall from 401 back to 201, which shows that GetConfig takes
  // it from the analyzer and does not keep the value written earlier.
  analyzer.Preset();
  ASSERT_EQ(analyzer.GetConfig(), 0);
  EXPECT_EQ(analyzer.numPoints, 201);
}

TEST(SimReadout, FaultsShowTheReadoutsMessages) {
  const struct {
    const char* name;
    int address;
    // A plain function pointer is enough because the lambdas capture nothing; each gets the
    // analyzer to arm.
    void (*arrange)(sim::SimulatedAnalyzer&);
    std::vector<std::string> messages;
    // A lower bound on the simulated time GetConfig uses: 30 s where a read runs into its timeout,
    // 0 where no wait is demanded.
    seconds simulatedWait;
  } cases[] = {
      {"nothing at the address", 5, [](sim::SimulatedAnalyzer&) {},
       {"GPIBERROR_debu_on", "error in VNA getconfig (IDN)"}, seconds(30)},
      {"identification times out", 16,
       [](sim::SimulatedAnalyzer& a) { a.InjectFault({"IDN?", sim::FaultKind::kTimeout, "", 0, -1}); },
       {"error in VNA getconfig (IDN)"}, seconds(30)},
      {"sweep time garbled", 16,
       [](sim::SimulatedAnalyzer& a) { a.InjectFault({"SWET?", sim::FaultKind::kReply, "#@!\n", 0, -1}); },
       {"error in VNA getconfig sweeptime"}, seconds(0)},
      {"analyzer reports 0 points", 16,
       [](sim::SimulatedAnalyzer& a) { a.InjectFault({"POIN?", sim::FaultKind::kReply, "+0.00000000000000E+000\n", 0, -1}); },
       {"error in VNA getconfig points"}, seconds(0)},
      {"listener vanishes at the stop frequency", 16,
       [](sim::SimulatedAnalyzer& a) { a.InjectFault({"STOP?", sim::FaultKind::kVanish, "", 0, -1}); },
       {"error in FreqRange (read)", "error in VNA getconfig freq"}, seconds(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBus bus;
    // The fault is armed before Initialize, whose result is not checked because the first row has
    // no device at its address.
    c.arrange(bus.analyzer());
    MessageLog log;
    CNetworkAnalyzer analyzer(bus, log.Sink());
    analyzer.displaySettings = true;
    analyzer.Initialize(c.address);
    // Read after Initialize, so the difference below covers GetConfig alone.
    const auto before = bus.analyzer().clock().Now();
    EXPECT_EQ(analyzer.GetConfig(), 1);
    // The whole list is compared, so an extra message, a missing one or a different order fails
    // the row.
    EXPECT_EQ(log.Failures(), c.messages);
    EXPECT_TRUE(log.Reports().empty());
    EXPECT_GE(bus.analyzer().clock().Now() - before, c.simulatedWait);
  }
}

}  // namespace
}  // namespace quorlin::test
