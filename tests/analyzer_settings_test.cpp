/*
 * Pins the exact commands the driver sends for its settings, what it returns, which members change
 * and what it logs on failure. Most tests run tables of small operations against canned replies; a
 * later Answer for the same query replaces the fixture's. The int operations return 0 for success
 * and 1 for failure, except Points, which returns the count and uses 0 for failure. Status belongs
 * to one operation, so the order of its commands and failures decides the outcome.
 */
#include <functional>
#include <string>
#include <vector>

#include "analyzer_fixture.h"

namespace quorlin::test {
namespace {

using Op = std::function<int(CNetworkAnalyzer&)>;

struct SettingCase {
  const char* name;
  Op op;
  std::vector<std::string> written;
  int result;
  // Cases that list no check get this one, so the loop can call it unconditionally; an empty
  // std::function would throw.
  std::function<void(const CNetworkAnalyzer&)> check = [](const CNetworkAnalyzer&) {};
};

// A number goes out with six decimals, a three-digit exponent, a blank and the unit, which is
// empty except for markers: 201 points become POIN 2.010000E+002 ;. Writing the reference position
// leaves refPos at 0 until it is read, while averaging and smoothing store the written value at
// once, and switching them off stores 0 whatever was passed.
TEST_F(AnalyzerTest, SettingsSendExactBytesAndKeepMembers) {
  const std::vector<SettingCase> cases = {
      {"points write, read back", [](CNetworkAnalyzer& a) { return a.Points(true, 201); },
       {"POIN 2.010000E+002 ;", "POIN?;"}, 201, [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.numPoints, 201); }},
      {"points read", [](CNetworkAnalyzer& a) { return a.Points(false, 0); }, {"POIN?;"}, 201,
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.numPoints, 201); }},
      {"freq range write keeps held values",
       [](CNetworkAnalyzer& a) {
         // Different from the arguments below, so the check can tell that the write did not store
         // 3e5 and 3e9 here.
         a.startFrequency = 1e6;
         a.stopFrequency = 2e6;
         return a.FreqRange(true, 3e5, 3e9);
       },
       {"STAR 3.000000E+005 ;", "STOP 3.000000E+009 ;", "POIN?;"}, 0,
       [](const CNetworkAnalyzer& a) {
         EXPECT_EQ(a.startFrequency, 1e6);
         EXPECT_EQ(a.stopFrequency, 2e6);
         EXPECT_EQ(a.frequencies[200], 2e6);  // the grid follows the held range
       }},
      {"freq range read", [](CNetworkAnalyzer& a) { return a.FreqRange(false, 0, 0); },
       {"STAR?;", "STOP?;", "POIN?;"}, 0,
       [](const CNetworkAnalyzer& a) {
         EXPECT_EQ(a.startFrequency, 300000.0);
         EXPECT_EQ(a.stopFrequency, 3e9);
         EXPECT_EQ(a.frequencies[0], 300000.0);
         // (3e9 - 3e5) / 200 gaps between 201 points = 14998500 Hz.
         EXPECT_EQ(a.frequencies[1] - a.frequencies[0], 14998500.0);
         EXPECT_EQ(a.frequencies[200], 3e9);
       }},
      {"refpos write", [](CNetworkAnalyzer& a) { return a.RefPos(true, 7.5f); }, {"REFP 7.500000E+000 ;"}, 0,
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.refPos, 0.0f); }},
      {"refpos read", [](CNetworkAnalyzer& a) { return a.RefPos(false, 0); }, {"REFP?;"}, 0,
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.refPos, 5.0f); }},
      {"refval write", [](CNetworkAnalyzer& a) { return a.RefVal(true, -12.25f); }, {"REFV -1.225000E+001 ;"}, 0},
      {"refval read", [](CNetworkAnalyzer& a) { return a.RefVal(false, 0); }, {"REFV?;"}, 0},
      {"averaging on", [](CNetworkAnalyzer& a) { return a.Averaging(true, true, 8); },
       {"AVERFACT 8.000000E+000 ;", "AVERON;"}, 0,
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.averagingFactor, 8); }},
      {"averaging off keeps the factor", [](CNetworkAnalyzer& a) { return a.Averaging(true, false, 8); },
       {"AVEROFF;"}, 0, [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.averagingFactor, 0); }},
      {"averaging read", [](CNetworkAnalyzer& a) { return a.Averaging(false, false, 0); }, {"AVERFACT?;"}, 0,
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.averagingFactor, 16); }},
      {"smoothing on", [](CNetworkAnalyzer& a) { return a.Smoothing(true, true, 1.0f); },
       {"SMOOAPER 1.000000E+000 ;", "SMOOON;"}, 0,
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.smoothingAperture, 1.0f); }},
      {"smoothing off", [](CNetworkAnalyzer& a) { return a.Smoothing(true, false, 3.0f); }, {"SMOOOFF;"}, 0,
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.smoothingAperture, 0.0f); }},
      {"smoothing read", [](CNetworkAnalyzer& a) { return a.Smoothing(false, false, 0); }, {"SMOOAPER?;"}, 0,
       [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.smoothingAperture, 1.0f); }},
      {"attenuator port 1", [](CNetworkAnalyzer& a) { return a.PortAttenuator(true, 1, 10); },
       {"ATTP1 1.000000E+001 ;"}, 0, [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.port1Attenuation, 10.0f); }},
      {"attenuator port 2", [](CNetworkAnalyzer& a) { return a.PortAttenuator(true, 2, 20); },
       {"ATTP2 2.000000E+001 ;"}, 0, [](const CNetworkAnalyzer& a) { EXPECT_EQ(a.port2Attenuation, 20.0f); }},
      {"attenuator read ignores the port", [](CNetworkAnalyzer& a) { return a.PortAttenuator(false, 7, 0); },
       {"ATTP1?;", "ATTP2?;"}, 0,
       [](const CNetworkAnalyzer& a) {
         // A write checks the port number; a read asks for both ports, so even 7 passes.
         EXPECT_EQ(a.port1Attenuation, 10.0f);
         EXPECT_EQ(a.port2Attenuation, 20.0f);
       }},
      {"channel 1", [](CNetworkAnalyzer& a) { return a.SetActiveChannel(1); }, {"CHAN1;"}, 0},
      {"channel 2", [](CNetworkAnalyzer& a) { return a.SetActiveChannel(2); }, {"CHAN2;"}, 0},
      {"S11", [](CNetworkAnalyzer& a) { return a.SetSparamMeasurement(0); }, {"S11;"}, 0},
      {"S21", [](CNetworkAnalyzer& a) { return a.SetSparamMeasurement(1); }, {"S21;"}, 0},
      {"S12", [](CNetworkAnalyzer& a) { return a.SetSparamMeasurement(2); }, {"S12;"}, 0},
      {"S22", [](CNetworkAnalyzer& a) { return a.SetSparamMeasurement(3); }, {"S22;"}, 0},
      {"single sweep", [](CNetworkAnalyzer& a) { return a.SweepMode(true); }, {"SING;"}, 0},
      {"continuous sweep", [](CNetworkAnalyzer& a) { return a.SweepMode(false); }, {"CONT;"}, 0},
      {"marker 4", [](CNetworkAnalyzer& a) { a.SetMarker(4, 2.5e9); return 0; }, {"MARK4 2.500000E+009 Hz;"}, 0},
      {"marker 2", [](CNetworkAnalyzer& a) { a.SetMarker(2, 1e9); return 0; }, {"MARK2 1.000000E+009 Hz;"}, 0},
      {"preset", [](CNetworkAnalyzer& a) { a.Preset(); return 0; }, {"PRES;"}, 0},
      {"write setting", [](CNetworkAnalyzer& a) { a.WriteSetting("REFP", 7.5, ""); return 0; },
       {"REFP 7.500000E+000 ;"}, 0},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.name);
    bus.ClearCalls();
    // A new driver per case, so no case sees members an earlier one stored; the bus and the log
    // are shared.
    CNetworkAnalyzer a(bus, log.Sink());
    ASSERT_EQ(a.Initialize(16), 0);
    bus.ClearCalls();
    EXPECT_EQ(c.op(a), c.result);
    EXPECT_EQ(bus.Written(), c.written);
    c.check(a);
    EXPECT_TRUE(log.Failures().empty());
    log.Clear();
  }
}

// The analyzer takes the next count it sweeps for one it does not: the traces follow the count read back.
TEST_F(AnalyzerTest, PointsTakenOtherwiseFailWithTheCountRead) {
  // The canned POIN? reply stays 201, as from an analyzer that cannot sweep 401 points. Both
  // transfers succeed; the failure comes from comparing the count read with the count asked.
  const Result<void> set = analyzer->SetPoints(401);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.failure().text, "error in Points (write)");
  EXPECT_EQ(set.failure().cause, "the analyzer took 201 points for 401");
  EXPECT_EQ(bus.Written(), (std::vector<std::string>{"POIN 4.010000E+002 ;", "POIN?;"}));
  EXPECT_EQ(analyzer->numPoints, 201);
  // Points gives the same mismatch as 0, its failure value, not as the 201 it read.
  EXPECT_EQ(analyzer->Points(true, 401), 0);

  // A count above every sweep's: its answer is the analyzer's most, beyond the arrays or not.
  bus.ClearCalls();
  // 5001 is above the 1601 that Points accepts, yet it is sent: here the count is a probe and the
  // read-back is the result, so a differing reply is success.
  const Result<int> most = analyzer->ReadMostPoints(5001);
  ASSERT_TRUE(most);
  EXPECT_EQ(*most, 201);
  EXPECT_EQ(bus.Written(), (std::vector<std::string>{"POIN 5.001000E+003 ;", "POIN?;"}));
  bus.Answer("POIN?;", "+1.60010000000000E+004\n");
  const Result<int> beyond = analyzer->ReadMostPoints(20001);
  ASSERT_TRUE(beyond);
  EXPECT_EQ(*beyond, 16001);
  // The arrays end at 1601 points, so 16001 is returned but not held; 0 leaves FillFrequencyGrid
  // nothing to write.
  EXPECT_EQ(analyzer->numPoints, 0);
}

TEST_F(AnalyzerTest, ArgumentChecksHappenBeforeAnyTraffic) {
  const struct {
    const char* name;
    Op op;
    const char* message;
  } cases[] = {
      {"port 3", [](CNetworkAnalyzer& a) { return a.PortAttenuator(true, 3, 1); },
       "invalid port number for reading/setting attenuation"},
      {"channel 0", [](CNetworkAnalyzer& a) { return a.SetActiveChannel(0); },
       "invalid channel selected (SetActiveChannel)"},
      {"channel 3", [](CNetworkAnalyzer& a) { return a.SetActiveChannel(3); },
       "invalid channel selected (SetActiveChannel)"},
      {"sparam 4", [](CNetworkAnalyzer& a) { return a.SetSparamMeasurement(4); },
       "invalid sparam selected (SetSparamMeasurement)"},
      {"sparam -1", [](CNetworkAnalyzer& a) { return a.SetSparamMeasurement(-1); },
       "invalid sparam selected (SetSparamMeasurement)"},
      {"marker 5", [](CNetworkAnalyzer& a) { a.SetMarker(5, 1e9); return 1; }, "Bad marker # specified"},
      {"marker 0", [](CNetworkAnalyzer& a) { a.SetMarker(0, 1e9); return 1; }, "Bad marker # specified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bus.ClearCalls();
    log.Clear();
    // The marker cases return 1 from the lambda itself, so for them the checks on bus and log are
    // what count.
    EXPECT_EQ(c.op(*analyzer), 1);
    EXPECT_TRUE(bus.calls().empty());
    EXPECT_EQ(log.Failures(), std::vector<std::string>{c.message});
  }
}

// Averaging sends the factor, then AVERON;, and returns the status after the second. The good
// write hides a refused factor, so a result of 0 does not tell that the factor was taken.
TEST_F(AnalyzerTest, OnlyTheLastCallOfAnOperationIsTested) {
  bus.FailWrite("AVERFACT 5.000000E+000 ;");
  EXPECT_EQ(analyzer->Averaging(true, true, 5), 0);
  EXPECT_TRUE(log.Failures().empty());

  bus.FailWrite("AVERON;");
  EXPECT_EQ(analyzer->Averaging(true, true, 5), 1);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"error in averaging"});
}

// The failing command is the one whose status decides the operation: the second of two for
// smoothing, the attenuator read and the frequency range, the sole one for the others. The
// frequency write fails at STOP, not at the POIN? that follows.
TEST_F(AnalyzerTest, FailedStatusTestsReportTheirOwnMessage) {
  const struct {
    const char* name;
    const char* failing;
    Op op;
    const char* message;
  } cases[] = {
      {"refpos", "REFP?;", [](CNetworkAnalyzer& a) { return a.RefPos(false, 0); }, "error in refpos"},
      {"refval", "REFV 1.000000E+000 ;", [](CNetworkAnalyzer& a) { return a.RefVal(true, 1); }, "error in refval"},
      {"smoothing", "SMOOON;", [](CNetworkAnalyzer& a) { return a.Smoothing(true, true, 1); }, "error in smoothing"},
      {"attenuator", "ATTP2?;", [](CNetworkAnalyzer& a) { return a.PortAttenuator(false, 1, 0); },
       "error in Port attenuator routine"},
      {"channel", "CHAN2;", [](CNetworkAnalyzer& a) { return a.SetActiveChannel(2); }, "error in channel routine"},
      {"sparam", "S12;", [](CNetworkAnalyzer& a) { return a.SetSparamMeasurement(2); },
       "error in sparam selection (SetSparamMeasurement)"},
      {"sweep", "CONT;", [](CNetworkAnalyzer& a) { return a.SweepMode(false); }, "error in sweepmode"},
      {"freq write", "STOP 2.000000E+009 ;", [](CNetworkAnalyzer& a) { return a.FreqRange(true, 1e9, 2e9); },
       "error in FreqRange (write)"},
      {"freq read", "STOP?;", [](CNetworkAnalyzer& a) { return a.FreqRange(false, 0, 0); },
       "error in FreqRange (read)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBus failing;
    AnswerTypicalConfig(failing);
    // Scripted on both sides, as the table mixes plain commands, which fail on the write, with
    // queries, which can also fail on the read.
    failing.FailWrite(c.failing);
    failing.FailRead(c.failing);
    MessageLog messages;
    CNetworkAnalyzer a(failing, messages.Sink());
    ASSERT_EQ(a.Initialize(16), 0);
    EXPECT_EQ(c.op(a), 1);
    EXPECT_EQ(messages.Failures(), std::vector<std::string>{c.message});
  }
}

TEST_F(AnalyzerTest, PointsFailureReturnsZeroWithoutMessage) {
  bus.FailRead("POIN?;");
  // 0 is the sole sign of this failure, so a caller has to test the result.
  EXPECT_EQ(analyzer->Points(false, 0), 0);
  EXPECT_TRUE(log.messages.empty());
}

// Unlike a failed write, a bad number is remembered to the end of the operation: the good STOP?
// reply after it does not hide it.
TEST_F(AnalyzerTest, ARepliedNonNumberFailsItsOperationOnly) {
  // A garbled start frequency before a good stop frequency still fails the range.
  bus.Answer("STAR?;", "garbage\n");
  EXPECT_EQ(analyzer->FreqRange(false, 0, 0), 1);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"error in FreqRange (read)"});
  // The start is 0 after the bad reply, yet the stop query still runs and its value is stored, so
  // after a failure the two need not belong together.
  EXPECT_EQ(analyzer->startFrequency, 0.0);
  EXPECT_EQ(analyzer->stopFrequency, 3e9);
  EXPECT_EQ(analyzer->CheckError(), 1);

  // The next operation starts clean.
  log.Clear();
  EXPECT_EQ(analyzer->RefPos(false, 0), 0);
  EXPECT_TRUE(log.Failures().empty());
}

// A usable reply is one finite number, blanks or tabs around it allowed, ended by a single line
// feed as its last byte. For others the value is 0, which a good reply can also give, so
// CheckError has to be asked to tell them apart.
TEST_F(AnalyzerTest, QueryNumberRejectsRepliesWithoutAUsableNumber) {
  const struct {
    // A std::string, since one reply holds a NUL that a char pointer would end at; that case would
    // then test a missing line feed instead.
    std::string reply;
    double value;
    int fault;
  } cases[] = {
      {"+3.00000000000000E+009\n", 3e9, 0},
      {"1.234567891E+009\n", 1234567891.0, 0},  // every digit, not a 32-bit float's seven
      {"  +2.01E+002 \t\n", 201.0, 0},
      {"-4.5\n", -4.5, 0},
      {"1E+040\n", 1e40, 0},
      {"1e9junk\n", 0, 1},
      {"+2.01 junk\n", 0, 1},
      {std::string("+2.01\0\n", 7), 0, 1},
      {"+2.01\n\n", 0, 1},  // the line feed is not the last byte
      {"+2.01000000", 0, 1},  // broken off before the line feed: the rest of 201 is missing
      {"garbage\n", 0, 1},
      {"", 0, 1},
      {"NaN\n", 0, 1},
      {"+inf\n", 0, 1},
      {"1E+400\n", 0, 1},  // beyond a 64-bit float
      {"+-1\n", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    bus.Answer("SWET?;", c.reply);
    EXPECT_EQ(analyzer->QueryNumber("SWET?;"), c.value);
    EXPECT_EQ(analyzer->CheckError(), c.fault);
  }
}

TEST_F(AnalyzerTest, PointCountsTheArraysCannotHoldAreRefused) {
  analyzer->numPoints = 201;
  // 1602 is one past the limit; a refused request sends nothing and leaves the held count alone.
  EXPECT_EQ(analyzer->Points(true, 1602), 0);
  EXPECT_EQ(analyzer->Points(true, -1), 0);
  EXPECT_TRUE(bus.Written().empty());
  EXPECT_EQ(analyzer->numPoints, 201);
  // A write is read back, so the reply has to match the 1601 asked for; with the fixture's 201,
  // Points would return 0.
  bus.Answer("POIN?;", "+1.60100000000000E+003\n");
  EXPECT_EQ(analyzer->Points(true, 1601), 1601);

  const struct {
    const char* reply;
    int result;
    // The rows share one driver, so this carries over: 1602 and -1 are refused and leave the first
    // row's 1601. 5e9 does not fit an int at all, and there the count falls to 0.
    int stored;
  } reads[] = {
      {"+1.60100000000000E+003\n", 1601, 1601},
      {"+1.60200000000000E+003\n", 0, 1601},
      {"-1.00000000000000E+000\n", 0, 1601},
      {"+5.00000000000000E+009\n", 0, 0},  // outside 32 bits: no usable number
      {"+2.017E+002\n", 201, 201},         // truncated toward zero
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.reply);
    bus.Answer("POIN?;", r.reply);
    EXPECT_EQ(analyzer->Points(false, 0), r.result);
    EXPECT_EQ(analyzer->numPoints, r.stored);
  }
}

TEST_F(AnalyzerTest, AveragingOutside32BitsIsAFailure) {
  // 3e9 is a good number for QueryNumber but exceeds 2147483647, the most a 32-bit int holds, so
  // the factor is 0 and the operation fails.
  bus.Answer("AVERFACT?;", "+3.00000000000000E+009\n");
  EXPECT_EQ(analyzer->Averaging(false, false, 0), 1);
  EXPECT_EQ(analyzer->averagingFactor, 0);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"error in averaging"});
}

TEST_F(AnalyzerTest, FrequencyGridForFewPoints) {
  analyzer->startFrequency = 1e9;
  analyzer->stopFrequency = 2e9;
  // A value the grid would not produce, to show that with no points nothing is written.
  analyzer->frequencies[0] = -1;
  analyzer->numPoints = 0;
  analyzer->FillFrequencyGrid();
  EXPECT_EQ(analyzer->frequencies[0], -1);
  analyzer->numPoints = 1;
  analyzer->FillFrequencyGrid();
  // One point has no gap, so the start is used alone; a step of (stop - start) / (numPoints - 1)
  // would divide by zero. With three points that step is 1e9 / 2 = 5e8.
  EXPECT_EQ(analyzer->frequencies[0], 1e9);
  analyzer->numPoints = 3;
  analyzer->FillFrequencyGrid();
  EXPECT_EQ(analyzer->frequencies[1], 1.5e9);
  EXPECT_EQ(analyzer->frequencies[2], 2e9);
}

}  // namespace
}  // namespace quorlin::test
