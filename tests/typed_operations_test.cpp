// The driver's typed operations: values back instead of members and flags,
// each failure returned as the text it told with its cause.

#include <string>
#include <vector>

#include "analyzer/config_report.h"
#include "analyzer_fixture.h"

namespace quorlin::test {
namespace {

// Fills the readouts by hand, without an analyzer, so the expected text can depend on nothing but
// their fields.
TEST(ConfigReport, IsFormattedFromTheReadoutAlone) {
  ConfigReadout typical;
  typical.identification = "ACME,8753,7\n";
  typical.points = 401;
  typical.startHz = 45e6;
  typical.stopHz = 6e9;
  typical.sweepTimeS = 0.5;
  typical.spanHz = 5955e6;
  typical.refPos = 1;
  typical.refVal = -20;
  typical.averagingFactor = 8;
  typical.smoothingAperture = 3;
  typical.averagingOn = true;  // states are not part of the report

  // Values at the edges of six-decimal output: 1e-7 prints as 0.000000, and 1e30f prints the exact
  // value of the nearest float, 1000000015047466219876688855040. The identification is left at its
  // default and shows as empty.
  ConfigReadout odd;
  odd.points = 1601;
  odd.startHz = 1.5;
  odd.stopHz = 1.234567891e9;
  odd.sweepTimeS = 1e-7;
  odd.spanHz = -2.5;
  odd.refPos = -7.25f;
  odd.refVal = 1e30f;
  odd.averagingFactor = -3;
  odd.smoothingAperture = 0.1f;  // shown as the float it is

  const struct {
    const char* name;
    ConfigReadout readout;
    std::string report;
  } rows[] = {
      {"an identification ending in a line feed leaves an empty line", typical,
       "IDN string = ACME,8753,7\n\n"
       "points = 401\n"
       "start freq = 45000000.000000\n"
       "stop freq = 6000000000.000000\n"
       "sweeptime = 0.500000\n"
       "span = 5955000000.000000\n"
       "Ref pos= 1.000000, val = -20.000000\n"
       "averaging = 8\n"
       "smoothing = 3.000000\n"},
      {"six decimals, signs and whole counts", odd,
       "IDN string = \n"
       "points = 1601\n"
       "start freq = 1.500000\n"
       "stop freq = 1234567891.000000\n"
       "sweeptime = 0.000000\n"
       "span = -2.500000\n"
       "Ref pos= -7.250000, val = 1000000015047466219876688855040.000000\n"
       "averaging = -3\n"
       "smoothing = 0.100000\n"},
  };
  for (const auto& row : rows) EXPECT_EQ(FormatConfigReport(row.readout), row.report) << row.name;
}

// ReadConfig must stay silent even with the display flag set, so the log is checked before
// GetConfig adds its one report. That report is then compared with the formatted readout, which
// ties the two forms together.
TEST_F(AnalyzerTest, ReadConfigReturnsTheReadoutAndShowsNoReport) {
  analyzer->displaySettings = true;  // the historical form's flag; the typed one ignores it
  const Result<ConfigReadout> readout = analyzer->ReadConfig();
  ASSERT_TRUE(readout);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(readout->identification, "TEST VNA,MODEL 1,0,1.0\n");
  EXPECT_EQ(readout->points, 201);
  EXPECT_EQ(readout->stopHz, 3e9);
  EXPECT_EQ(readout->refPos, 5.0f);
  EXPECT_EQ(readout->averagingFactor, 16);
  // An empty optional means the state was not read, which is different from off.
  // ReadAveragingState and ReadSmoothingState query the states separately.
  EXPECT_FALSE(readout->averagingOn.has_value());
  EXPECT_FALSE(readout->smoothingOn.has_value());
  // The report GetConfig shows is this readout's.
  EXPECT_EQ(analyzer->GetConfig(), 0);
  ASSERT_EQ(log.Reports().size(), 1u);
  EXPECT_EQ(log.Reports()[0], FormatConfigReport(*readout));
}

// The readout keeps every digit of the settings the driver holds in 32 bits
// or as whole numbers, and which of them failed, with the failure told.
TEST_F(AnalyzerTest, ReadConfigKeepsWhatEachSettingReadGave) {
  // The good replies need the full double: 7.3 held as a float would no longer equal 7.3, and 16.5
  // would lose its half as a whole number. Three failing replies are valid doubles out of range
  // for the setting: 1E+308 and -1e39 exceed a float's roughly 3.4e38, and 3e9 exceeds the
  // 2147483647 of a 32-bit int.
  const struct {
    const char* query;
    const char* reply;
    // A pointer to the member under test, so one loop can check four different fields; it is
    // applied to the readout with .* below.
    SettingRead ConfigReadout::*read;
    std::optional<double> sent;  // nullopt: the read fails
    const char* failure;
  } rows[] = {
      {"REFP?;", "+7.300000E+000\n", &ConfigReadout::refPosRead, 7.3, nullptr},
      {"REFV?;", "-0.1\n", &ConfigReadout::refValRead, -0.1, nullptr},
      {"SMOOAPER?;", "1.1\n", &ConfigReadout::smoothingApertureRead, 1.1, nullptr},
      {"AVERFACT?;", "16.5\n", &ConfigReadout::averagingFactorRead, 16.5, nullptr},
      {"REFP?;", "1E+308\n", &ConfigReadout::refPosRead, std::nullopt, "error in refpos"},
      {"REFV?;", "no number\n", &ConfigReadout::refValRead, std::nullopt, "error in refval"},
      {"SMOOAPER?;", "-1e39\n", &ConfigReadout::smoothingApertureRead, std::nullopt, "error in smoothing"},
      {"AVERFACT?;", "3e9\n", &ConfigReadout::averagingFactorRead, std::nullopt, "error in averaging"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.query) + " " + row.reply);
    // Without this, causes.at(0) and the failure list would still hold an earlier row's entries.
    log.Clear();
    bus.Answer(row.query, row.reply);
    const Result<ConfigReadout> readout = analyzer->ReadConfig();
    // Puts back a readable answer; otherwise a bad reply would make this setting fail in later
    // rows too, where it is expected to be read.
    bus.Answer(row.query, "1\n");  // for the next row
    ASSERT_TRUE(readout);  // these failures leave the rest of the readout standing
    const SettingRead& read = (*readout).*row.read;
    // Compares two optionals, so a failing row's nullopt requires that no value was kept.
    EXPECT_EQ(read.sent, row.sent);
    if (!row.failure) {
      EXPECT_FALSE(read.failed());
      EXPECT_TRUE(log.messages.empty());
      continue;
    }
    ASSERT_TRUE(read.failed());
    EXPECT_EQ(read.failure->text, row.failure);
    EXPECT_FALSE(read.failure->cause.empty());
    EXPECT_EQ(log.Failures(), std::vector<std::string>{row.failure});
    EXPECT_EQ(log.causes.at(0), read.failure->cause);
    // The others were read as ever.
    for (SettingRead ConfigReadout::*other : {&ConfigReadout::refPosRead, &ConfigReadout::refValRead,
                                              &ConfigReadout::averagingFactorRead,
                                              &ConfigReadout::smoothingApertureRead})
      if (other != row.read) {
        EXPECT_TRUE(((*readout).*other).sent.has_value());
      }
  }
}

TEST_F(AnalyzerTest, AFailureComesBackAsTheTextToldWithItsCause) {
  // Unlike the four settings above, a failed sweep time read makes the whole ReadConfig fail. The
  // text and cause in the result must be the ones the log received.
  bus.FailRead("SWET?;");
  const Result<ConfigReadout> readout = analyzer->ReadConfig();
  ASSERT_FALSE(readout);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"error in VNA getconfig sweeptime"});
  EXPECT_EQ(readout.failure().text, "error in VNA getconfig sweeptime");
  EXPECT_EQ(readout.failure().cause, log.causes.at(0));
  EXPECT_FALSE(readout.failure().cause.empty());
  // The next operation does not inherit it.
  EXPECT_TRUE(analyzer->ReadRefPos());
}

TEST_F(AnalyzerTest, SwitchStatesAreReadByTheDriver) {
  // Just 1 and 0 count as states. The reply 2 is a well-formed number and is still refused, so
  // parsing alone is not enough.
  const struct {
    const char* reply;
    std::optional<bool> on;  // nullopt: refused
  } rows[] = {{"+1\n", true}, {"0\n", false}, {"+2.00000000000000E+000\n", std::nullopt}, {"garbage\n", std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply);
    log.Clear();
    // Written() is compared as a whole below, so queries from the previous row must be gone.
    bus.ClearCalls();
    bus.Answer("AVERO?;", row.reply);
    bus.Answer("SMOOO?;", row.reply);
    const Result<bool> averaging = analyzer->ReadAveragingState();
    const Result<bool> smoothing = analyzer->ReadSmoothingState();
    EXPECT_EQ(bus.Written(), (std::vector<std::string>{"AVERO?;", "SMOOO?;"}));
    // Must stop the test on a mismatch, because the values are dereferenced further down.
    ASSERT_EQ(averaging.ok(), row.on.has_value());
    ASSERT_EQ(smoothing.ok(), row.on.has_value());
    if (row.on) {
      EXPECT_EQ(*averaging, *row.on);
      EXPECT_EQ(*smoothing, *row.on);
      EXPECT_TRUE(log.messages.empty());
    } else {
      EXPECT_EQ(log.Failures(), (std::vector<std::string>{"error in averaging state", "error in smoothing state"}));
      EXPECT_FALSE(log.causes.at(0).empty());
    }
  }
}

TEST_F(AnalyzerTest, TheTraceFormatIsTheCallersWhateverTheModeMemberSays) {
  analyzer->numPoints = 1;
  // Set against the format passed in the calls, so a driver that followed the member would ask for
  // the wrong one.
  analyzer->useForm5 = true;
  // One 50-byte FORM4 point built by hand: the numbers start at bytes 0 and 25, the comma is byte
  // 24 and the line feed byte 49. The numbers are left-aligned, so blanks follow them.
  std::string point(50, ' ');
  point.replace(0, 3, "0.5");
  point[24] = ',';
  point.replace(25, 5, "-0.25");
  point[49] = '\n';
  bus.Answer("OUTPDATA;", point);
  ASSERT_TRUE(analyzer->ReadSparam(kS12, TraceFormat::kForm4));
  EXPECT_EQ(analyzer->sparams[kS12][0], (Complex{0.5, -0.25}));
  EXPECT_EQ(analyzer->SetupSparamRead(kS12, 2, TraceFormat::kForm4).ok(), true);
  // The format command is the last one the setup writes, so it shows which format was chosen.
  EXPECT_EQ(bus.Written().back(), "form4;");
}

}  // namespace
}  // namespace quorlin::test
