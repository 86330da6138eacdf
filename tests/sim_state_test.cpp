// The simulated analyzer's learn string, calibration and error reporting.

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "simulator/calibration.h"
#include "simulator/command_text.h"
#include "simulator/learn_string.h"
#include "simulator/sim_bus.h"
#include "simulator/simulated_analyzer.h"
#include "simulator/test_set.h"
#include "support/data_block.h"
#include "support/sim_trace_reader.h"

namespace quorlin::test {
namespace {

using namespace quorlin::sim;
using Analyzer = SimulatedAnalyzer;

// Written with EOI on the last byte, read as a bus read with a 30 s timeout would.
std::string Ask(Analyzer& a, std::string_view bytes) {
  // EOI marks the end of the message; AwaitReply then lets up to 30 s pass, so a query queued
  // behind a sweep can still answer.
  a.Receive(bytes, true);
  a.AwaitReply(std::chrono::seconds(30));
  std::string out(200000, '\0');
  bool end = false;
  // Shrinks the buffer to the bytes taken. A command that sends nothing gives "", which the tests
  // of refused queries compare with.
  out.resize(a.TakeReply(out.data(), out.size(), end));
  return out;
}

// points complex values as FORM5 data (8 bytes a point), all 0.5 - 0.25j.
std::string Form5Data(int points) {
  std::vector<Complex> values(static_cast<std::size_t>(points), Complex{0.5, -0.25});
  // Drops the 4-byte header, so that a caller can put its own in front through Block, with the
  // length in either byte order.
  return EncodeDataArray(OutputFormat::kForm5, values).substr(4);
}

// FORM4 output as an analyzer takes it back: the numbers, separated by ',' only.
std::string Form4Input(std::string_view form4) {
  // For example "1, 2\n3, 4\n" becomes "1,2,3,4": blanks go, each line end turns into a comma, and
  // the comma from the last line end is removed so that no empty field is left.
  std::string text;
  for (const char c : form4) {
    if (c == ' ') continue;
    text += c == '\n' ? ',' : c;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// The count is of numbers, not points. A complex point takes two, so 402 values fill an array for
// 201 points.
std::string Values(int count, std::string_view each = "0.5") {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + std::string(each);
  return text;
}

constexpr const char* kNoErrors = "0,\"NO ERRORS\"\n";

TEST(LearnString, RestoresEveryModelledSetting) {
  const char* rows[] = {
      "POIN 401;", "STAR 1E9;", "STOP 2E9;", "IFBW 100;", "SWET 3;", "AVERON;", "AVERFACT 7;",
      "SMOOON;", "SMOOAPER 3;", "REFP 2;", "REFV -10;", "ATTP1 20;", "ATTP2 30;", "CHAN2;", "S22;",
      "FORM5;", "MARK3 1.5E9;",
      "POIN 51;STAR 2E8;STOP 3E8;IFBW 30;AVERON;AVERFACT 3;SMOOON;SMOOAPER 0.5;REFP 9;REFV 3;CHAN2;S12;FORM5;",
  };
  // The reference block of an untouched analyzer: a setting missing from the learn string would
  // leave a row's block equal to it.
  Analyzer preset;
  const std::string presetBlock = Ask(preset, "OUTPLEAS;");
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    Analyzer a;
    a.Receive(row);
    // A copy, needed because the preset below overwrites the analyzer's settings.
    const Settings changed = a.settings();
    ASSERT_NE(changed, Settings{});
    const std::string block = Ask(a, "OUTPLEAS;");
    ASSERT_EQ(block.size(), 4 + kLearnStringBytes);
    // The length bytes 0x0C 0x00 mean 3072. The explicit 4 keeps the trailing zero byte, at which
    // a string built from the bare literal would stop.
    EXPECT_EQ(block.substr(0, 4), std::string("#A\x0C\x00", 4)) << "the length most significant byte first";
    EXPECT_NE(block, presetBlock) << "the block follows the setting";
    a.Receive("PRES;");
    EXPECT_EQ(a.settings(), Settings{});
    // The command makes the parser take what comes next as a block, so the block follows as a
    // message of its own, closed by EOI.
    a.Receive("INPULEAS;");
    a.Receive(block, true);
    EXPECT_EQ(a.settings(), changed);
    EXPECT_EQ(Ask(a, "OUTPERRO;"), kNoErrors);
    EXPECT_EQ(Ask(a, "OUTPLEAS;"), block);
  }
}

// Each refusal raises the error the analyzer would, shows in the status
// byte and the event status register, changes nothing, and leaves the
// parser ready for the next command.
TEST(AnalyzerErrors, RefusedInputRaisesItsErrorAndChangesNothing) {
  Analyzer source;
  const std::string learn = Ask(source, "OUTPLEAS;");
  // The offset counts from the first byte after the 4-byte header, so edited(0, 'X') changes byte
  // 4 of the block and leaves the header and the length intact.
  const auto edited = [&](std::size_t at, char byte) {
    std::string block = learn;
    block[4 + at] = byte;
    return block;
  };
  struct Row {
    const char* name;
    // Sent before the input under test; it has to raise no error itself.
    std::string setup;
    std::string input;  // written with EOI
    const char* error;  // the "OUTPERRO;" reply
    // The bit expected in the event status register: 16 for an execution error, 32 for a command
    // error.
    int eventBit;
  };
  // Block's second argument puts the length's most significant byte first. Learn strings need it
  // so and calibration arrays need the reverse: 201 FORM5 points are 1608 bytes, 0x0648, and those
  // two bytes swapped would read as 0x4806, or 18438. Wrong lengths give error 35, wrong contents
  // error 34. That is why the row ending in ",x" has the full 402 fields, so that its count is
  // right and the bad field alone is at fault.
  const Row rows[] = {
      {"learn string of the wrong size", "INPULEAS;", Block(learn.substr(4, kLearnStringBytes - 1), true),
       "35,\"BLOCK INPUT LENGTH ERROR\"\n", 16},
      {"learn string length least significant byte first", "INPULEAS;", Block(learn.substr(4), false),
       "35,\"BLOCK INPUT LENGTH ERROR\"\n", 16},
      {"damaged header", "INPULEAS;", "#B" + learn.substr(2), "34,\"BLOCK INPUT ERROR\"\n", 16},
      {"no header at all", "INPULEAS;", "POIN 11;", "34,\"BLOCK INPUT ERROR\"\n", 16},
      {"learn string cut short by EOI", "INPULEAS;", learn.substr(0, 100), "34,\"BLOCK INPUT ERROR\"\n", 16},
      {"another firmware's learn string", "INPULEAS;", edited(0, 'X'), "34,\"BLOCK INPUT ERROR\"\n", 16},
      {"a point count it cannot take", "INPULEAS;", edited(8, '\x13'), "34,\"BLOCK INPUT ERROR\"\n", 16},
      {"FORM5 array of 200 points for 201", "CALIFUL2;FORM5;INPUCALC01;", Block(Form5Data(200), false),
       "35,\"BLOCK INPUT LENGTH ERROR\"\n", 16},
      {"FORM5 array length most significant byte first", "CALIFUL2;FORM5;INPUCALC01;",
       Block(Form5Data(201), true), "35,\"BLOCK INPUT LENGTH ERROR\"\n", 16},
      {"FORM4 array with blanks", "CALIFUL2;INPUCALC01;", Values(402, " 0.5"), "34,\"BLOCK INPUT ERROR\"\n", 16},
      {"FORM4 array of 200 points", "CALIFUL2;INPUCALC01;", Values(400), "35,\"BLOCK INPUT LENGTH ERROR\"\n", 16},
      {"FORM4 array with a field that is no number", "CALIFUL2;INPUCALC01;", Values(401) + ",x",
       "34,\"BLOCK INPUT ERROR\"\n", 16},
      {"array with no calibration type selected", "FORM5;INPUCALC01;", Block(Form5Data(201), false),
       "69,\"NO CALIBRATION CURRENTLY IN PROGRESS\"\n", 16},
      {"array 4 of a one-port calibration", "CALIS111;FORM5;INPUCALC04;", Block(Form5Data(201), false),
       "70,\"CALIBRATION ARRAY NOT AVAILABLE\"\n", 16},
      {"SAVC with an array missing", "CALIS111;FORM5;INPUCALC01;" + Block(Form5Data(201), false) + "INPUCALC02;" +
           Block(Form5Data(201), false),
       "SAVC;", "68,\"ADDITIONAL STANDARDS NEEDED\"\n", 16},
      {"SAVC with no calibration type selected", "", "SAVC;", "69,\"NO CALIBRATION CURRENTLY IN PROGRESS\"\n", 16},
      {"an array asked for with no calibration", "", "OUTPCALC01;", "63,\"CALIBRATION REQUIRED\"\n", 16},
      {"correction on with no calibration", "", "CORRON;", "63,\"CALIBRATION REQUIRED\"\n", 16},
      {"an unknown command", "", "FOO;", "33,\"SYNTAX ERROR\"\n", 32},
      {"a partial command ended by EOI", "", "PO", "33,\"SYNTAX ERROR\"\n", 32},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Analyzer a;
    a.Receive(r.setup);
    const Settings before = a.settings();
    EXPECT_TRUE(a.errors().empty());
    // The EOI matters for the cut-off rows: without it the parser would go on waiting for the rest
    // of the block or command.
    a.Receive(r.input, true);
    EXPECT_FALSE(a.ReplyWaiting());
    // Checked before the queue is read, because reading the errors out clears the bit. The mask
    // leaves other status bits out of the comparison.
    EXPECT_EQ(a.StatusByte() & ErrorQueue::kErrorQueueStatusBit, ErrorQueue::kErrorQueueStatusBit);
    EXPECT_EQ(a.settings(), before);
    EXPECT_EQ(a.calibration().Active(StimulusOf(a.settings())), nullptr);
    // A count of 201 also shows that the "POIN 11;" sent in place of a block was consumed as bad
    // data and not carried out.
    EXPECT_EQ(Ask(a, "POIN?;"), "+2.01000000000000E+002\n") << "the next command is understood";
    EXPECT_EQ(Ask(a, "ESR?;"), FormatReply(r.eventBit));
    EXPECT_EQ(Ask(a, "OUTPERRO;"), r.error);
    // A second read finds the queue empty, so the refusal raised exactly one error.
    EXPECT_EQ(Ask(a, "OUTPERRO;"), kNoErrors);
    EXPECT_EQ(a.StatusByte(), 0);
  }
}

// Each pass raises two errors, 33 and then 63, so the loop offers 2 x kCapacity + 10 and the queue
// must drop the later ones. The register collects both kinds: 32 + 16 = 48.
TEST(AnalyzerErrors, TheQueueKeepsTheOldestAndClears) {
  Analyzer a;
  for (std::size_t i = 0; i < ErrorQueue::kCapacity + 5; ++i) a.Receive("FOO;CORRON;");
  EXPECT_EQ(a.errors().entries().size(), ErrorQueue::kCapacity);
  EXPECT_EQ(Ask(a, "ESR?;"), "+4.80000000000000E+001\n") << "command and execution errors";
  EXPECT_EQ(Ask(a, "ESR?;"), "+0.00000000000000E+000\n") << "read clears it";
  EXPECT_EQ(Ask(a, "OUTPERRO;"), "33,\"SYNTAX ERROR\"\n");
  EXPECT_EQ(Ask(a, "OUTPERRO;"), "63,\"CALIBRATION REQUIRED\"\n");
  a.Receive("CLES;");
  EXPECT_EQ(Ask(a, "OUTPERRO;"), kNoErrors);
}

// Returns the largest distance in the complex plane between a trace point and the ideal device.
// Frequencies come from the analyzer's present stimulus, so call it before changing points or
// range. An unreadable trace records a failure and returns 0.
double WorstError(const std::string& form4, Analyzer& a, SparamIndex sparam) {
  const auto v = ReadForm4(form4);
  EXPECT_TRUE(v);
  double worst = 0;
  for (std::size_t i = 0; v && i < v->size(); ++i) {
    const Complex ideal = DeviceUnderTest::Ideal(sparam, a.PointFrequency(static_cast<int>(i)));
    worst = std::max(worst, std::hypot((*v)[i].real - ideal.real, (*v)[i].imag - ideal.imag));
  }
  return worst;
}

std::string Measure(Analyzer& a, SparamIndex sparam) {
  // The S-parameter's name doubles as the command that selects it. "wait;" holds OUTPDATA back
  // until the single sweep has ended, so the trace holds none of the previous sweep's points.
  return Ask(a, "FORM4;" + std::string(kSparamNames[static_cast<std::size_t>(sparam)]) + ";SING;wait;OUTPDATA;");
}

// S21 then S11, in this order: each sweep's noise follows the sweeps before it.
std::string MeasureTwo(Analyzer& a) {
  // Two statements, because C++ does not fix which operand of + is evaluated first, and the order
  // of the sweeps decides the noise.
  std::string both = Measure(a, kS21);
  return both + Measure(a, kS11);
}

// Through the modelled test set every raw trace is far from the device;
// correction brings what its type covers back: the two-port types to the
// noise (10 sigma at worst), the others at least three times closer.
TEST(Calibration, CorrectionShowsInTheTraces) {
  struct Row {
    CalType type;
    // The parameter selected while the calibration is taken. The response types correct that one,
    // as their rows show.
    SparamIndex takenOn;
    std::vector<SparamIndex> corrected;
    // True where the corrected trace has to come down to the noise, false where a third of the raw
    // error is enough.
    bool exact;
  };
  const Row rows[] = {
      {CalType::kFullTwoPort, kS11, {kS11, kS21, kS12, kS22}, true},
      {CalType::kTrlTwoPort, kS11, {kS11, kS21, kS12, kS22}, true},
      {CalType::kOnePathTwoPort, kS11, {kS11, kS21, kS12, kS22}, true},
      {CalType::kS11OnePort, kS11, {kS11}, false},
      {CalType::kS22OnePort, kS11, {kS22}, false},
      {CalType::kResponse, kS21, {kS21}, false},
      {CalType::kResponseIsolation, kS12, {kS12}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(FindCalType(r.type)->mnemonic);
    Analyzer a(5);
    // Has to precede TakeCalibration: the set describes the test set it was taken on, and the
    // analyzer starts with the ideal one.
    a.UseModelledTestSet();
    a.settings().sparam = r.takenOn;
    a.TakeCalibration(r.type);
    EXPECT_EQ(Ask(a, std::string(FindCalType(r.type)->mnemonic) + "?;"), "+1.00000000000000E+000\n");
    for (SparamIndex s = kS11; s <= kS22; ++s) {
      SCOPED_TRACE(kSparamNames[static_cast<std::size_t>(s)]);
      // Taking the calibration leaves correction on, so the corrected sweep comes first; the
      // CORRON after the raw sweep restores that for the next parameter.
      const double on = WorstError(Measure(a, s), a, s);
      a.Receive("CORROFF;");
      const double raw = WorstError(Measure(a, s), a, s);
      a.Receive("CORRON;");
      EXPECT_GT(raw, 0.02) << "the test set's errors show without correction";
      const bool covered = std::find(r.corrected.begin(), r.corrected.end(), s) != r.corrected.end();
      if (covered && r.exact) {
        EXPECT_LT(on, 10 * DeviceUnderTest::kNoiseSigma);
      } else if (covered) {
        EXPECT_LT(on, raw / 3);
      } else {
        // The two traces are separate sweeps with different noise, so they agree within a
        // tolerance and not exactly.
        EXPECT_NEAR(on, raw, 10 * DeviceUnderTest::kNoiseSigma) << "a parameter its type does not cover stays raw";
      }
    }
  }
}

// The arrays as OUTPCALCnn sends them, for a set of count arrays.
std::vector<std::string> ReadArrays(Analyzer& a, int count, const char* format) {
  a.Receive(format);
  std::vector<std::string> arrays;
  // Numbers below 10 get a leading zero: array 3 is asked for with "OUTPCALC03;", array 12 with
  // "OUTPCALC12;".
  for (int n = 1; n <= count; ++n) arrays.push_back(Ask(a, "OUTPCALC" + std::string(n < 10 ? "0" : "") +
                                                            std::to_string(n) + ";"));
  return arrays;
}

// The order is the analyzer's: select the type, set the format the arrays are in, send each array
// after its own INPUCALC command, then close the set with SAVC. A missing array would make SAVC
// fail with error 68.
void EnterArrays(Analyzer& a, std::string_view mnemonic, const std::vector<std::string>& arrays, bool form5) {
  a.Receive(std::string(mnemonic) + ";" + (form5 ? "FORM5;" : "FORM4;"), true);
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    const std::string n = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
    a.Receive("INPUCALC" + n + ";", true);
    // FORM5 blocks go back unchanged, but FORM4 text has to lose its blanks first, since the
    // analyzer refuses them with error 34.
    a.Receive(form5 ? arrays[i] : Form4Input(arrays[i]), true);
  }
  a.Receive("SAVC;", true);
}

// Save the state and the calibration, preset, restore: the analyzer measures
// what it measured before, byte for byte (the preset restarts the noise).
TEST(Calibration, SavedAndRestoredItMeasuresTheSame) {
  struct Row {
    const char* option;
    bool form5;
  };
  const Row rows[] = {{"full2", true}, {"full2", false}, {"trl2", true}, {"s11", false}, {"s22", true},
                      {"response", true}, {"rai", false}, {"one2", true}};
  for (const Row& r : rows) {
    const CalTypeInfo& type = *FindCalTypeOption(r.option);
    SCOPED_TRACE(std::string(type.mnemonic) + (r.form5 ? " FORM5" : " FORM4"));
    sim::SimOptions options;
    std::string error;
    ASSERT_TRUE(sim::SimBus::ParseOptions(std::string("seed=3,cal=") + r.option, options, error)) << error;
    sim::SimBus bus(options.seed);
    sim::SimBus::ApplyOptions(options, bus.analyzer());
    Analyzer& a = bus.analyzer();
    EXPECT_EQ(Ask(a, std::string(type.mnemonic) + "?;"), "+1.00000000000000E+000\n") << "taken at power-on";
    // The new stimulus deactivates the set taken at power-on, which is why another is taken at
    // once.
    a.Receive("POIN 101;STAR 500MHZ;STOP 1.5GHZ;");
    a.TakeCalibration(type.type);  // again, at this stimulus
    const std::string measured = MeasureTwo(a);
    // Read before ReadArrays changes the data format, so the learn string holds the format in use
    // until then.
    const std::string learn = Ask(a, "OUTPLEAS;");
    const std::vector<std::string> arrays = ReadArrays(a, type.arrays, r.form5 ? "FORM5;" : "FORM4;");
    // At 101 points a FORM5 array is 4 + 808 = 812 bytes and a FORM4 array 50 x 101 = 5050.
    for (const std::string& array : arrays) ASSERT_EQ(array.size(), r.form5 ? 4u + 8u * 101u : 50u * 101u);
    // One past the type's last array: nothing is sent. Reading the error on the next line also
    // empties the queue, so the check after the restore sees errors of the restore alone.
    EXPECT_EQ(Ask(a, "OUTPCALC" + std::to_string(type.arrays + 1) + ";"), "");
    EXPECT_EQ(Ask(a, "OUTPERRO;"), "70,\"CALIBRATION ARRAY NOT AVAILABLE\"\n");

    a.Receive("PRES;");
    EXPECT_EQ(Ask(a, std::string(type.mnemonic) + "?;"), "+0.00000000000000E+000\n") << "the preset drops it";
    EXPECT_EQ(Ask(a, "CORR?;"), "+0.00000000000000E+000\n");
    EXPECT_EQ(Ask(a, "OUTPCALC01;"), "");
    EXPECT_EQ(Ask(a, "OUTPERRO;"), "63,\"CALIBRATION REQUIRED\"\n");
    EXPECT_EQ(a.settings(), Settings{});

    // The learn string has to go in before the arrays: it brings back the stimulus, and a stimulus
    // change drops a set that is being entered.
    a.Receive("INPULEAS;");
    a.Receive(learn, true);
    EnterArrays(a, type.mnemonic, arrays, r.form5);
    EXPECT_EQ(Ask(a, "OUTPERRO;"), kNoErrors);
    EXPECT_EQ(Ask(a, std::string(type.mnemonic) + "?;"), "+1.00000000000000E+000\n");
    // No CORRON was sent: completing the set with SAVC turned correction on.
    EXPECT_EQ(Ask(a, "CORR?;"), "+1.00000000000000E+000\n");
    EXPECT_EQ(ReadArrays(a, type.arrays, r.form5 ? "FORM5;" : "FORM4;"), arrays);
    EXPECT_EQ(MeasureTwo(a), measured);
  }
}

// A wrong array restores a calibration that measures wrong data.
TEST(Calibration, AWrongArrayGivesWrongData) {
  struct Row {
    const char* name;
    // Changes the arrays in place. Index i holds OUTPCALC number i + 1, so a[2] is array 3.
    std::function<void(std::vector<std::string>&)> spoil;
    // The parameter whose trace has to show the damage.
    SparamIndex shows;
  };
  const Row rows[] = {
      {"reflection tracking from the transmission tracking", [](auto& a) { a[2] = a[5]; }, kS11},
      {"forward transmission tracking from the reverse reflection tracking", [](auto& a) { a[5] = a[8]; }, kS21},
      {"forward directivity of zeros", [](auto& a) { a[0] = Block(std::string(8 * 201, '\0'), false); }, kS11},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Analyzer a(2);
    a.UseModelledTestSet();
    a.TakeCalibration(CalType::kFullTwoPort);
    // The untouched calibration has to measure well first, or the large error below would prove
    // nothing about the spoiled array.
    EXPECT_LT(WorstError(Measure(a, r.shows), a, r.shows), 10 * DeviceUnderTest::kNoiseSigma);
    std::vector<std::string> arrays = ReadArrays(a, 12, "FORM5;");
    r.spoil(arrays);
    EnterArrays(a, "CALIFUL2", arrays, true);
    // The swapped arrays have the right length and format, so they are accepted; the fault shows
    // only in the measured trace.
    EXPECT_EQ(Ask(a, "OUTPERRO;"), kNoErrors) << "the analyzer cannot tell";
    EXPECT_GT(WorstError(Measure(a, r.shows), a, r.shows), 20 * DeviceUnderTest::kNoiseSigma);
  }
  // A calibration of one test set on another (here the ideal one) is wrong too.
  Analyzer modelled(2);
  modelled.UseModelledTestSet();
  modelled.TakeCalibration(CalType::kFullTwoPort);
  const std::vector<std::string> arrays = ReadArrays(modelled, 12, "FORM5;");
  Analyzer ideal(2);
  EnterArrays(ideal, "CALIFUL2", arrays, true);
  EXPECT_GT(WorstError(Measure(ideal, kS11), ideal, kS11), 100 * DeviceUnderTest::kNoiseSigma);
}

// A set belongs to its stimulus: elsewhere it is not active and correction
// goes off; back at its stimulus it is active again, correction on request.
TEST(Calibration, AStimulusChangeTurnsCorrectionOff) {
  Analyzer a;
  a.UseModelledTestSet();
  a.TakeCalibration(CalType::kS11OnePort);
  EXPECT_EQ(Ask(a, "CORR?;"), "+1.00000000000000E+000\n");
  // 401 points in place of 201 is a different stimulus. The set is kept but inactive, so CORRON is
  // refused with error 63.
  a.Receive("POIN 401;");
  EXPECT_EQ(Ask(a, "CALIS111?;"), "+0.00000000000000E+000\n");
  EXPECT_EQ(Ask(a, "CORR?;"), "+0.00000000000000E+000\n");
  a.Receive("CORRON;");
  EXPECT_EQ(Ask(a, "OUTPERRO;"), "63,\"CALIBRATION REQUIRED\"\n");
  // POIN 201 does two things here: it drops the half-entered two-port set and returns to the
  // stimulus of the one-port set.
  a.Receive("CALIFUL2;POIN 201;");  // a set being entered is dropped by the change too
  EXPECT_FALSE(a.calibration().entering());
  EXPECT_EQ(Ask(a, "CALIS111?;"), "+1.00000000000000E+000\n");
  // The set is active again, yet correction stays off until it is asked for.
  EXPECT_EQ(Ask(a, "CORR?;"), "+0.00000000000000E+000\n");
  a.Receive("CORR ON;");
  EXPECT_EQ(Ask(a, "CORR?;"), "+1.00000000000000E+000\n");
  EXPECT_EQ(Ask(a, "OUTPERRO;"), kNoErrors);
  // Goes through the whole list of types to show that the one-port set is the one active and that
  // the abandoned CALIFUL2 left nothing behind.
  for (const CalTypeInfo& t : CalTypes())
    EXPECT_EQ(Ask(a, std::string(t.mnemonic) + "?;"), t.type == CalType::kS11OnePort ? "+1.00000000000000E+000\n"
                                                                                      : "+0.00000000000000E+000\n")
        << t.mnemonic;
}

// The error model's arithmetic by itself: correcting what the test set
// measured gives the device back.
TEST(TestSet, CorrectionUndoesTheMeasurement) {
  for (const double hz : {300e3, 905e6, 1e9, 3e9, 6e9}) {
    SCOPED_TRACE(hz);
    const ErrorTerms e = ModelledTerms(hz);
    FourSparams device;
    for (SparamIndex s = kS11; s <= kS22; ++s) device[static_cast<std::size_t>(s)] = DeviceUnderTest::Ideal(s, hz);
    const FourSparams measured = MeasureThrough(e, device);
    const FourSparams corrected = CorrectTwoPort(e, measured);
    for (std::size_t s = 0; s < device.size(); ++s) {
      // Never the device itself: at least 1 % off.
      EXPECT_GT(std::hypot(measured[s].real - device[s].real, measured[s].imag - device[s].imag),
                0.01 * std::hypot(device[s].real, device[s].imag))
          << s;
      // No noise enters this arithmetic, so the tolerance covers rounding alone.
      EXPECT_NEAR(corrected[s].real, device[s].real, 1e-12) << s;
      EXPECT_NEAR(corrected[s].imag, device[s].imag, 1e-12) << s;
    }
    // A one-port (port 2 matched) is exact with the one-port terms.
    const FourSparams onePort{device[kS11], {}, {}, {}};
    // With the other three parameters zero nothing comes back from port 2, so the three forward
    // reflection terms are enough to recover S11.
    const Complex reflection = CorrectOnePort(e[kEdf], e[kEsf], e[kErf], MeasureThrough(e, onePort)[kS11]);
    EXPECT_NEAR(reflection.real, device[kS11].real, 1e-12);
    EXPECT_NEAR(reflection.imag, device[kS11].imag, 1e-12);
    // Compared exactly: ideal terms have to pass the device through without even a rounding error.
    EXPECT_EQ(MeasureThrough(IdealTerms(), device), device);
  }
}

}  // namespace
}  // namespace quorlin::test
