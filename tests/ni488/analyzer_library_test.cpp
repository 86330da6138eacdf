// The driver's settings readout through the linux-gpib flavoured library:
// every value and the report must match the same readout on the simulated
// bus in-process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyzer/network_analyzer.h"
#include "app/measurement.h"
#include "fake_library.h"
#include "gpib/ni488/library_bus.h"
#include "simulator/sim_bus.h"
#include "support/message_log.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

// Values copied out of the analyzer so that they outlive it and two buses can be compared field by
// field.
struct Readout {
  std::vector<std::pair<MessageKind, std::string>> messages;
  std::string idn;
  std::int32_t numPoints;
  double startFrequency, stopFrequency, sweepTime, span;
  float refPos, refVal, smoothingAperture, port1Attenuation, port2Attenuation;
  std::int32_t averagingFactor;
  // Taken from index numPoints - 1, so 200 for a 201-point sweep, or -1.0 when numPoints is not
  // positive and there is no element to read.
  double lastFrequency;
};

Readout ReadConfig(gpib::Bus& bus) {
  test::MessageLog log;
  Readout r{};
  {
    // The inner block destroys the analyzer before the messages are copied, so whatever it might
    // report or send on destruction is included too.
    CNetworkAnalyzer analyzer(bus, log.Sink());
    analyzer.displaySettings = true;
    EXPECT_EQ(analyzer.Initialize(16), 0);
    EXPECT_EQ(analyzer.GetConfig(), 0);
    // This is positional initialisation: the order must follow the field order of Readout, and
    // swapping two floats would still compile. The messages start empty and are filled in once the
    // analyzer is gone.
    r = {{},          analyzer.idn,    analyzer.numPoints, analyzer.startFrequency, analyzer.stopFrequency,
         analyzer.sweepTime, analyzer.span,   analyzer.refPos,    analyzer.refVal,         analyzer.smoothingAperture,
         analyzer.port1Attenuation, analyzer.port2Attenuation, analyzer.averagingFactor,
         analyzer.numPoints > 0 ? analyzer.frequencies[analyzer.numPoints - 1] : -1.0};
  }
  r.messages = log.messages;
  return r;
}

TEST(AnalyzerThroughLibrary, InitializeAndGetConfigMatchTheSimulatedBus) {
  sim::SimBus reference;
  // The reference is checked against fixed values first, since two readouts that are wrong in the
  // same way would otherwise compare equal.
  const Readout expected = ReadConfig(reference);
  ASSERT_EQ(expected.messages.size(), 1u);
  EXPECT_EQ(expected.messages[0].first, MessageKind::kReport);
  EXPECT_EQ(expected.numPoints, 201);
  EXPECT_EQ(expected.startFrequency, 300e3);
  EXPECT_EQ(expected.stopFrequency, 3e9);
  EXPECT_EQ(expected.lastFrequency, 3e9);

  gpib::LibraryBus library(FAKE_LINUX);
  const Readout got = ReadConfig(library);
  EXPECT_EQ(got.messages, expected.messages);
  EXPECT_EQ(got.idn, expected.idn);
  EXPECT_EQ(got.numPoints, expected.numPoints);
  EXPECT_EQ(got.startFrequency, expected.startFrequency);
  EXPECT_EQ(got.stopFrequency, expected.stopFrequency);
  EXPECT_EQ(got.sweepTime, expected.sweepTime);
  EXPECT_EQ(got.span, expected.span);
  EXPECT_EQ(got.refPos, expected.refPos);
  EXPECT_EQ(got.refVal, expected.refVal);
  EXPECT_EQ(got.smoothingAperture, expected.smoothingAperture);
  EXPECT_EQ(got.port1Attenuation, expected.port1Attenuation);
  EXPECT_EQ(got.port2Attenuation, expected.port2Attenuation);
  EXPECT_EQ(got.averagingFactor, expected.averagingFactor);
  EXPECT_EQ(got.lastFrequency, expected.lastFrequency);

  // Initialize's calls reach the library exactly as written.
  const std::string log = test::FakeLog(FAKE_LINUX);
  // Only the part before the first IDN? query is compared. If that query were absent, find would
  // give npos, the whole log would be taken and the comparison would fail.
  EXPECT_EQ(log.substr(0, log.find("ibwrt(16,\"IDN?;\"")),
            "ibdev(0,16,0,14,0,0)\n"
            "ibconfig(16,13,0)\nibconfig(16,12,0)\nibconfig(16,15,0)\nibconfig(16,4,0)\nibconfig(16,14,0)\n"
            "ibwrt(16,\"DEBU ON;\",8)\n");
  // "ibloc(16)" and its newline make exactly 10 characters, so this checks that the very last call
  // returned the instrument to local.
  EXPECT_EQ(log.substr(log.size() - 10), "ibloc(16)\n");
}

TEST(AnalyzerThroughLibrary, NoDriverLibraryFailsInitialize) {
  const quorlin::test::ScratchDir scratch;
  // The folder is never created, so loading fails whatever GPIB libraries the machine has.
  gpib::LibraryBus library(scratch / "no-such-dir/libgpib.so.0");
  test::MessageLog log;
  CNetworkAnalyzer analyzer(library, log.Sink());
  EXPECT_EQ(analyzer.Initialize(16), 1);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"GPIBERROR_initialize (getting device handle)"});
  EXPECT_EQ(library.status().iberr, gpib::EDVR);
}

}  // namespace
}  // namespace quorlin::test

namespace quorlin::test {
namespace {

// A sweep of 90 s on the 30 s timeout through a library: each reply that
// waits for it gets the smallest code covering 30 + 90 + 9 + 2 s (T300s,
// 16), and the code it was opened with (T30s, 14) comes back after it.
TEST(AnalyzerThroughLibrary, ALongSweepRaisesTheTimeoutCodeAndRestoresIt) {
  gpib::LibraryBus library(FAKE_LINUX);
  test::MessageLog log;
  CNetworkAnalyzer analyzer(library, log.Sink());
  ASSERT_EQ(analyzer.Initialize(16), 0);
  // This has to follow Initialize: the library is loaded by the first bus call, and before that
  // the control would be dropped silently.
  test::FakeControl(FAKE_LINUX, "sim:sweep_s=90");
  ASSERT_TRUE(MeasureAllFourSparams(analyzer, 16, MeasurePlan{}, log.Sink()));
  EXPECT_TRUE(log.Failures().empty());
  const std::string calls = test::FakeLog(FAKE_LINUX);
  // If S21 was never written, find gives npos and substr throws, which fails the test here.
  const std::string s21 = calls.substr(calls.find("ibwrt(16,\"S21;\""));
  // One parameter's calls are cut out, up to the switch to CHAN1. The sweep needs 131 s, which is
  // more than the 100 s of code 15, so 16 is expected. It must be set before SING and put back
  // only after the reply is read.
  EXPECT_EQ(s21.substr(0, s21.find("ibwrt(16,\"CHAN1;\"")),
            "ibwrt(16,\"S21;\",4)\nibwrt(16,\"form4;\",6)\nibconfig(16,3,16)\nibwrt(16,\"SING;\",5)\n"
            "ibwrt(16,\"wait;\",5)\nibwrt(16,\"OUTPDATA;\",9)\nibrd(16,80050)\nibconfig(16,3,14)\n"
            "ibwrt(16,\"CONT;\",5)\n");
}

}  // namespace
}  // namespace quorlin::test
