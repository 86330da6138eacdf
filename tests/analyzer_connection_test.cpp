/*
 * Pins what the driver puts on the GPIB bus while opening, reopening and giving up its device, and
 * what it logs when that fails. A scripted bus records the calls in order, so tests find a call by
 * its index, and an inner block ends the driver's life where the destructor's traffic matters. The
 * last two tests use the AnalyzerTest fixture, already opened and with its log cleared, to check
 * how reply bytes are stored.
 */
#include <string>
#include <vector>

#include "analyzer_fixture.h"

namespace quorlin::test {
namespace {

using Args = std::vector<long>;

TEST(AnalyzerConnection, InitializeOpensAndConfiguresTheDevice) {
  RecordingBus bus;
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  EXPECT_EQ(analyzer.Initialize(16), 0);
  const auto& calls = bus.calls();
  // One open, five settings and one write; the ASSERT keeps the indexing below inside the vector.
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0].name, "ibdev");
  EXPECT_EQ(calls[0].args, (Args{0, 16, 0, 14, 0, 0}));
  const std::vector<Args> configs{{13, 0}, {12, 0}, {15, 0}, {4, 0}, {14, 0}};
  for (std::size_t i = 0; i < configs.size(); ++i) {
    EXPECT_EQ(calls[1 + i].name, "ibconfig");
    EXPECT_EQ(calls[1 + i].ud, 16);
    EXPECT_EQ(calls[1 + i].args, configs[i]);
  }
  EXPECT_EQ(calls[6].data, "DEBU ON;");
  EXPECT_EQ(analyzer.gpibAddress, 16);
  EXPECT_EQ(analyzer.deviceHandle, 16);
  EXPECT_TRUE(log.messages.empty());
}

TEST(AnalyzerConnection, InitializeFailures) {
  const struct {
    const char* name;
    void (*arrange)(RecordingBus&);
    const char* message;
  } cases[] = {
      {"no device handle", [](RecordingBus& b) { b.FailOpen(); }, "GPIBERROR_initialize (getting device handle)"},
      {"configuration refused", [](RecordingBus& b) { b.FailConfig(); },
       "GPIBERROR_initialize (getting device handle)"},
      {"no listener", [](RecordingBus& b) { b.FailWrite("DEBU ON;"); }, "GPIBERROR_debu_on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBus bus;
    c.arrange(bus);
    MessageLog log;
    CNetworkAnalyzer analyzer(bus, log.Sink());
    EXPECT_EQ(analyzer.Initialize(16), 1);
    EXPECT_EQ(log.Failures(), std::vector<std::string>{c.message});
  }
}

TEST(AnalyzerConnection, AFailedOpenIsNeverUsedButLaterOperationsFail) {
  RecordingBus bus;
  bus.FailOpen();
  MessageLog log;
  {
    CNetworkAnalyzer analyzer(bus, log.Sink());
    EXPECT_EQ(analyzer.Initialize(16), 1);
    EXPECT_EQ(analyzer.deviceHandle, -1);
    EXPECT_FALSE(analyzer.connected());
    EXPECT_EQ(analyzer.GetConfig(), 1);
    EXPECT_EQ(analyzer.RefPos(false, 0), 1);
    EXPECT_EQ(analyzer.ReadAllFourSparams(1), 1);
    analyzer.GoToLocal();
  }
  // The driver is destroyed by now, so neither GoToLocal nor the destructor touched the bus with
  // descriptor -1.
  EXPECT_EQ(bus.CallNames(), std::vector<std::string>{"ibdev"});
  // ReadAllFourSparams accounts for the last two messages: the averaging state it needs fails
  // first, then the read as a whole.
  EXPECT_EQ(log.Failures(), (std::vector<std::string>{
                                "GPIBERROR_initialize (getting device handle)", "error in VNA getconfig (IDN)",
                                "error in refpos", "error in averaging state",
                                "error reading all four sparams"}));
}

TEST(AnalyzerConnection, ASecondInitializeReleasesTheFirstDescriptor) {
  RecordingBus bus;
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  ASSERT_EQ(analyzer.Initialize(16), 0);
  ASSERT_EQ(analyzer.Initialize(17), 0);
  EXPECT_EQ(analyzer.deviceHandle, 17);
  EXPECT_EQ(analyzer.gpibAddress, 17);
  // The first Initialize made calls 0 to 6, so 7 is the first of the second: the old descriptor
  // goes before the new one is opened.
  EXPECT_EQ(bus.calls()[7].name, "ibonl");
  EXPECT_EQ(bus.calls()[7].ud, 16);
  EXPECT_EQ(bus.calls()[7].args, Args{0});
  bus.ClearCalls();
  analyzer.WriteCommand("CONT;");
  EXPECT_EQ(bus.calls()[0].ud, 17);
}

TEST(AnalyzerConnection, WithoutConnectionNothingReachesTheBus) {
  RecordingBus bus;
  MessageLog log;
  {
    CNetworkAnalyzer analyzer(bus, log.Sink());
    analyzer.Preset();
    analyzer.GoToLocal();
  }
  // The inner block has ended, so the empty list covers the destructor too.
  EXPECT_TRUE(bus.calls().empty());
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"no analyzer connection: press INIT first"});
}

TEST(AnalyzerConnection, DestructorHandsBackLocalControl) {
  RecordingBus bus;
  MessageLog log;
  {
    CNetworkAnalyzer analyzer(bus, log.Sink());
    ASSERT_EQ(analyzer.Initialize(16), 0);
    // Drops the opening traffic, so what remains after the block is the destructor's.
    bus.ClearCalls();
  }
  ASSERT_EQ(bus.CallNames(), std::vector<std::string>{"ibloc"});
  EXPECT_EQ(bus.calls()[0].ud, 16);
}

TEST_F(AnalyzerTest, QueryTakesExactlyTheReceivedBytes) {
  // The explicit length keeps the bytes after the NUL; a plain literal would end at AB.
  bus.Answer("IDN?;", std::string("AB\0CD", 5));
  char reply[10];
  std::fill(std::begin(reply), std::end(reply), 'x');
  EXPECT_EQ(analyzer->Query("IDN?;", reply, 4), 0);
  EXPECT_EQ(bus.calls()[1].args, Args{4});
  EXPECT_EQ(std::string(reply, 4), std::string("AB\0C", 4));
  // The fifth byte is neither filled from the reply nor set to a terminator.
  EXPECT_EQ(reply[4], 'x');
}

TEST_F(AnalyzerTest, IdentificationIsAlwaysTerminated) {
  bus.Answer("IDN?;", std::string(300, 'A'));
  ASSERT_EQ(analyzer->GetConfig(), 0);
  // Building the string from idn reads up to a NUL, so exactly 100 characters shows that the
  // 300-byte reply was cut and ended there.
  EXPECT_EQ(std::string(analyzer->idn), std::string(100, 'A'));
}

}  // namespace
}  // namespace quorlin::test
