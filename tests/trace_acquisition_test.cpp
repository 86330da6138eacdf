/*
 * Runs CNetworkAnalyzer against a recording bus and checks what a trace acquisition writes, logs
 * and stores. Form4 and Form5 build the instrument's data replies, which the bus returns for the
 * command they are registered under. The tests then compare the recorded writes, the failure
 * messages and the trace slots. The failure table builds a new bus, log and analyzer for each row,
 * while the fixture tests use those of their base class. The last test covers the copy that
 * Measurement hands out.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "analyzer_fixture.h"
#include "app/measurement.h"
#include "touchstone/s2p_writer.h"

namespace quorlin::test {
namespace {

// A FORM4 array of points values, point i = (i + 0.5, -i).
std::string Form4(int points) {
  // Each line is exactly 50 bytes: two 24-character numbers, a comma and a line feed. The failure
  // cases below count on this when they cut the text at byte 149 or replace the field at byte 50.
  std::string out;
  for (int i = 0; i < points; ++i) {
    char line[51];
    std::snprintf(line, sizeof line, "%24.15E,%24.15E\n", i + 0.5, -1.0 * i);
    out += line;
  }
  return out;
}

// Binary counterpart of Form4 with the same point values: "#A", a two-byte length with the low
// byte first, then two 4-byte floats per point. Three points give a length of 24 and 28 bytes in
// all.
std::string Form5(int points) {
  std::string out = "#A";
  const int bytes = points * 8;
  out += static_cast<char>(bytes & 0xFF);
  out += static_cast<char>(bytes >> 8);
  for (int i = 0; i < points; ++i) {
    for (float v : {static_cast<float>(i + 0.5), static_cast<float>(-i)}) {
      unsigned char b[4];
      std::memcpy(b, &v, 4);  // little-endian host
      out.append(reinterpret_cast<const char*>(b), 4);
    }
  }
  return out;
}

// The seven writes that one parameter takes with averaging off. The write counts in the failure
// table build on this: one averaging query plus 4 x 7 makes 29.
std::vector<std::string> OneParameter(const char* sparam, const char* form) {
  return {"CHAN1;", sparam, form, "SING;", "wait;", "OUTPDATA;", "CONT;"};
}

// Cuts the sweep to three points after the base class has set up the analyzer, which keeps replies
// and expected values short.
class AcquisitionTest : public AnalyzerTest {
 protected:
  void SetUp() override {
    AnalyzerTest::SetUp();
    analyzer->numPoints = 3;
  }
};

TEST_F(AcquisitionTest, FourParametersInOrderInBothLayouts) {
  for (const bool form5 : {false, true}) {
    SCOPED_TRACE(form5 ? "FORM5" : "FORM4");
    // Both layouts use the same bus, so the first round's calls must go before the second is
    // compared.
    bus.ClearCalls();
    bus.Answer("OUTPDATA;", form5 ? Form5(3) : Form4(3));
    analyzer->useForm5 = form5;
    EXPECT_EQ(analyzer->ReadAllFourSparams(1), 0);
    const char* form = form5 ? "form5;" : "form4;";
    // The averaging state once, then with averaging off each parameter's commands as ever.
    std::vector<std::string> expected{"AVERO?;"};
    for (const char* s : {"S11;", "S21;", "S12;", "S22;"})
      for (const std::string& c : OneParameter(s, form)) expected.push_back(c);
    EXPECT_EQ(bus.Written(), expected);
    // The query and its read take calls 0 and 1, the six writes up to OUTPDATA; take 2 to 7, and
    // call 8 is the data read. The length asked for is the same for the 150-byte and the 28-byte
    // reply, so it does not depend on the number of points.
    EXPECT_EQ(bus.calls()[8].args, std::vector<long>{80050});  // the read after OUTPDATA;
    for (int slot = 0; slot < 4; ++slot) {
      // The last of three points, i = 2, is (2.5, -2); the entry behind it must still be zero.
      EXPECT_EQ(analyzer->sparams[slot][2], (Complex{2.5, -2.0}));
      EXPECT_EQ(analyzer->sparams[slot][3], (Complex{}));
    }
    EXPECT_TRUE(log.Failures().empty());
  }
}

TEST_F(AcquisitionTest, ChannelTwoIsSelected) {
  bus.Answer("OUTPDATA;", Form4(3));
  EXPECT_EQ(analyzer->ReadAllFourSparams(2), 0);
  // Index 0 is the averaging query, which comes before the channel is selected.
  EXPECT_EQ(bus.Written()[1], "CHAN2;");
}

// One failure and its expected outcome. The messages are in the order logged, innermost first. A
// slotsRead of 4 also means that the operation returns 0; anything less means it returns 1.
struct AcquisitionFailure {
  const char* name;
  std::function<void(RecordingBus&, CNetworkAnalyzer&)> arrange;
  std::function<int(CNetworkAnalyzer&)> op;
  std::vector<std::string> messages;
  std::size_t writes;  // bus writes made before it stopped
  int slotsRead;       // slots holding the new data afterwards
};

TEST(TraceAcquisition, FailuresStopAtTheFirstAndLeaveUnreadSlots) {
  const auto readAll = [](CNetworkAnalyzer& a) { return a.ReadAllFourSparams(1); };
  // The write counts show where the work stopped. For S12: one query, seven writes each for S11
  // and S21, then CHAN1; and S12; make 17, with two slots filled. After a failed data read CONT;
  // is still sent, hence 8. If CONT; itself fails, the slot keeps its old data although the read
  // went well. A failed SING; is logged but does not stop the run.
  const std::vector<AcquisitionFailure> cases = {
      {"bad channel", [](RecordingBus&, CNetworkAnalyzer&) {}, [](CNetworkAnalyzer& a) { return a.ReadAllFourSparams(3); },
       {"invalid channel selected (SetActiveChannel)", "error reading all four sparams,channel setup"}, 0, 0},
      {"channel command fails", [](RecordingBus& b, CNetworkAnalyzer&) { b.FailWrite("CHAN1;"); }, readAll,
       {"error in channel routine", "error reading all four sparams,channel setup"}, 2, 0},
      {"S12 selection fails", [](RecordingBus& b, CNetworkAnalyzer&) { b.FailWrite("S12;"); }, readAll,
       {"error in sparam selection (SetSparamMeasurement)", "error reading all four sparams,channel setup"}, 17, 2},
      {"data read times out", [](RecordingBus& b, CNetworkAnalyzer&) { b.FailRead("OUTPDATA;"); }, readAll,
       {"error in read sparam from channel", "error reading all four sparams"}, 8, 0},
      {"continuous sweep fails", [](RecordingBus& b, CNetworkAnalyzer&) { b.FailWrite("CONT;"); }, readAll,
       {"error in sweepmode", "error in read sparam from channel", "error reading all four sparams"}, 8, 0},
      {"single sweep fails, read goes on", [](RecordingBus& b, CNetworkAnalyzer&) { b.FailWrite("SING;"); }, readAll,
       {"error in sweepmode", "error in sweepmode", "error in sweepmode", "error in sweepmode"}, 29, 4},
      {"short FORM4 reply", [](RecordingBus& b, CNetworkAnalyzer&) { b.Answer("OUTPDATA;", Form4(3).substr(0, 149)); },
       readAll, {"error in read sparam from channel", "error reading all four sparams"}, 8, 0},
      {"short FORM5 reply",
       [](RecordingBus& b, CNetworkAnalyzer& a) {
         // Two points where three are expected, with a length field that agrees with the shortened
         // data.
         a.useForm5 = true;
         b.Answer("OUTPDATA;", Form5(2));
       },
       readAll, {"error in read sparam from channel", "error reading all four sparams"}, 8, 0},
      {"NaN in the array",
       [](RecordingBus& b, CNetworkAnalyzer&) {
         std::string data = Form4(3);
         // Byte 50 starts the real part of the second point, and the replacement is 24 characters
         // too, so the reply keeps its length. The first point is valid but must not be stored
         // either: the array is taken whole or not at all.
         data.replace(50, 24, std::string(21, ' ') + "NaN");
         b.Answer("OUTPDATA;", data);
       },
       readAll, {"error in read sparam from channel", "error reading all four sparams"}, 8, 0},
      {"a fourth point behind the three", [](RecordingBus& b, CNetworkAnalyzer&) { b.Answer("OUTPDATA;", Form4(4)); },
       readAll, {"error in read sparam from channel", "error reading all four sparams"}, 8, 0},
      {"more than a full buffer, without END",
       [](RecordingBus& b, CNetworkAnalyzer& a) {
         // 1602 lines are 80100 bytes, one line more than the 80050 the driver asks for, so the
         // reply does not end within the read.
         a.numPoints = 1601;
         b.Answer("OUTPDATA;", Form4(1602));
       },
       readAll, {"error in read sparam from channel", "error reading all four sparams"}, 8, 0},
      {"averaging state read fails", [](RecordingBus& b, CNetworkAnalyzer&) { b.FailRead("AVERO?;"); }, readAll,
       {"error in averaging state", "error reading all four sparams"}, 1, 0},
      {"averaging on, its factor never read",
       [](RecordingBus& b, CNetworkAnalyzer&) { b.Answer("AVERO?;", "+1.00000000000000E+000\n"); }, readAll,
       {"error in averaging state", "error reading all four sparams"}, 1, 0},
      {"averaging on, the group not completed",
       [](RecordingBus& b, CNetworkAnalyzer& a) {
         // A factor of 4 makes the driver send "NUMG 4" with the completion query; the reply of 0
         // says the group did not finish. In the row above the factor was never set, so that run
         // stops after the first query.
         a.averagingFactor = 4;
         b.Answer("AVERO?;", "+1.00000000000000E+000\n");
         b.Answer("OPC?;NUMG 4;", "+0.00000000000000E+000\n");
       },
       readAll, {"error in read sparam from channel", "error reading all four sparams"}, 7, 0},
      {"slot outside 0 to 3", [](RecordingBus&, CNetworkAnalyzer&) {},
       [](CNetworkAnalyzer& a) { return a.ReadSparam(4, 1); }, {"invalid sparam selected (ReadSparam)"}, 0, 0},
      {"negative slot", [](RecordingBus&, CNetworkAnalyzer&) {}, [](CNetworkAnalyzer& a) { return a.ReadSparam(-1, 1); },
       {"invalid sparam selected (ReadSparam)"}, 0, 0},
  };
  // Differs from the first point of the replies, (0.5, 0), so a slot written by mistake shows up.
  const Complex old{9, 9};
  for (const AcquisitionFailure& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBus bus;
    bus.Answer("OUTPDATA;", Form4(3));
    bus.Answer("AVERO?;", "+0.00000000000000E+000\n");
    MessageLog log;
    CNetworkAnalyzer analyzer(bus, log.Sink());
    ASSERT_EQ(analyzer.Initialize(16), 0);
    // Drops the calls made by Initialize, which would otherwise count among the writes.
    bus.ClearCalls();
    analyzer.numPoints = 3;
    for (auto& slot : analyzer.sparams) slot[0] = old;
    // Runs after the default replies and the point count are in place, so that a case can replace
    // them.
    c.arrange(bus, analyzer);
    EXPECT_EQ(c.op(analyzer), c.slotsRead == 4 ? 0 : 1);
    EXPECT_EQ(log.Failures(), c.messages);
    EXPECT_EQ(bus.Written().size(), c.writes);
    for (int slot = 0; slot < 4; ++slot)
      EXPECT_EQ(analyzer.sparams[slot][0], slot < c.slotsRead ? (Complex{0.5, 0}) : old) << "slot " << slot;
  }
}

// ReadSparam alone sends no channel, parameter or format command, just the sweep and the data
// request. With zero points an empty reply is a success, and the value stored before must survive.
TEST_F(AcquisitionTest, ZeroPointsStillSweepsAndStoresNothing) {
  analyzer->numPoints = 0;
  analyzer->sparams[0][0] = {7, 7};
  bus.Answer("OUTPDATA;", "");
  EXPECT_EQ(analyzer->ReadSparam(0, 1), 0);
  EXPECT_EQ(bus.Written(), (std::vector<std::string>{"SING;", "wait;", "OUTPDATA;", "CONT;"}));
  EXPECT_EQ(analyzer->sparams[0][0], (Complex{7, 7}));
}

TEST_F(AcquisitionTest, MeasurementCopiesTheDriversArraysAndReadout) {
  analyzer->numPoints = 2;
  analyzer->frequencies[1] = 5e8;
  analyzer->sparams[3][1] = {0.25, 0.5};
  analyzer->refVal = -3.5f;
  // Eight bytes: seven characters and the terminating zero.
  std::memcpy(analyzer->idn, "ACME,1\n", 8);
  TwoPort data = analyzer->Measurement();
  analyzer->sparams[3][1] = {9, 9};  // the copy is the caller's
  EXPECT_EQ(data.points(), 2u);
  EXPECT_EQ(data.frequencies[1], 5e8);
  for (const auto& trace : data.sparams) EXPECT_EQ(trace.size(), 2u);
  EXPECT_EQ(data.sparams[3][1], (Complex{0.25, 0.5}));
  EXPECT_EQ(data.z0, analyzer->z0);
  EXPECT_EQ(data.readout.identification, "ACME,1\n");
  EXPECT_EQ(data.readout.points, 2);
  EXPECT_EQ(data.readout.refVal, -3.5f);
  EXPECT_FALSE(data.readout.averagingOn);
  // The point count is limited before copying: 5000 becomes kMaxPoints and -5 becomes 0, so the
  // copy stays within the driver's arrays.
  analyzer->numPoints = 5000;
  EXPECT_EQ(analyzer->Measurement().points(), static_cast<std::size_t>(kMaxPoints));
  analyzer->numPoints = -5;
  EXPECT_EQ(analyzer->Measurement().points(), 0u);
}

}  // namespace
}  // namespace quorlin::test
