// quorlin-cli's --json objects, read back with Python's json module as a
// script would read them, each against its whole schema (tests/json_schema.py).

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adapter/sim_process.h"
#include "backup/backup_writer.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

// Runs the command-line program as a child process and judges its output by rows, each a path into
// the JSON object, a type and often a value. Most expectations start from a shared list of rows
// and state only their differences, merged in by path. Commands that describe a file share one
// runner, which adds the file's row itself; settings, scan and peak bring full argument lists. In
// the cases here the exit status is 1 exactly when the object lists a failure, and the object is
// still printed then.
ProcessResult Cli(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), CliPath());
  return RunProcess(args, env);
}

::testing::AssertionResult MatchesSchema(const std::string& out, const std::vector<std::string>& rows) {
  // Lives until the function returns, so the file is still there while the checker reads it.
  ScratchDir dir;
  std::vector<std::string> argv{"/usr/bin/python3", QUORLIN_SOURCE_DIR "/tests/json_schema.py",
                                dir.Write("out.json", out)};
  // Each row is one argument, with its blanks and quotes.
  argv.insert(argv.end(), rows.begin(), rows.end());
  const ProcessResult checked = RunProcess(argv);
  if (checked.exitStatus == 0) return ::testing::AssertionSuccess();
  // Carries both the checker's complaint and the JSON it read, so a failing case can be understood
  // without running the command again.
  return ::testing::AssertionFailure() << checked.err << "in\n" << out;
}

// The rows with each of changes in place of the row for the same path.
std::vector<std::string> With(std::vector<std::string> rows, const std::vector<std::string>& changes) {
  // Changes are applied in order, so a later one for the same path wins. rows is a copy, which
  // leaves the shared lists as they were. A change can replace or add a row but not remove one.
  for (const std::string& change : changes) {
    // The path ends at the first blank. Without a blank, find gives npos and the whole row counts
    // as the path.
    const std::string path = change.substr(0, change.find(' '));
    bool replaced = false;
    for (std::string& row : rows) {
      if (row.substr(0, row.find(' ')) == path) {
        row = change;
        replaced = true;
      }
    }
    // A path new to the list is added, which is how the S21 rows join a common list that has none.
    if (!replaced) rows.push_back(change);
  }
  return rows;
}

// One case of a command that describes a file; its object names the file.
struct FileCase {
  const char* name;
  // Passed as the last argument and also used to build the expected "file" row, so the cases need
  // not spell it out.
  std::string file;
  int exitStatus;
  // A bare "file string" in here is only a placeholder; the runner replaces it with the row that
  // holds the path.
  std::vector<std::string> rows;
};

// Taking the array by reference lets the compiler deduce N, so the case tables need no separate
// count.
template <std::size_t N>
void ExpectFileJson(const std::vector<std::string>& command, const FileCase (&cases)[N]) {
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case; otherwise the file names of earlier cases would pile up on the
    // command line.
    std::vector<std::string> args = command;
    args.push_back(c.file);
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    // The path goes between the quotes unchanged, so it must hold no character that JSON would
    // write escaped, such as a quote or a backslash.
    EXPECT_TRUE(MatchesSchema(r.out, With(c.rows, {"file string \"" + c.file + "\""})));
  }
}

// Objects have rows of their own besides those of their members. "failures array []" demands an
// empty list, so a case with failures has to replace that row with a plain "failures array". The
// span is 3000000000 - 300000 = 2999700000.
const std::vector<std::string> kSimSettings = {
    "bus string \"sim\"",
    "address integer 16",
    "identification string \"QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\"",
    "points integer 201",
    "start_hz number 300000",
    "stop_hz number 3000000000",
    "sweep_time_s number 0.1005",
    "span_hz number 2999700000",  // not 2999699968, as a 32-bit float would have it
    "reference object",
    "reference.position number 5",
    "reference.value number 0",
    "averaging object",
    "averaging.on boolean false",
    "averaging.factor integer 16",
    "smoothing object",
    "smoothing.on boolean false",
    "smoothing.aperture_percent number 1",
    "failures array []",
};

TEST(CliJson, Settings) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Environment for the child process. The decimal-comma case expects the same rows as the
    // first, so 0.1005 must keep its point.
    std::vector<std::string> env;
    // One failed read is enough for 1, even though the other settings are still reported with
    // their values.
    int exitStatus;
    // Failures are checked by index, so their order counts: reference position, averaging, then
    // smoothing. Each names the setting that is null because of it; a failure of the readout as a
    // whole has a null setting. The reading 1E+300 would fit a double, but it is refused because
    // it is beyond a 32-bit float.
    std::vector<std::string> rows;
  } cases[] = {
      {"the simulated analyzer", {"--bus", "sim", "settings", "--json"}, {}, 0, kSimSettings},
      {"under a decimal-comma locale",
       {"--bus", "sim", "settings", "--json"},
       {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"},
       0,
       kSimSettings},
      {"settings whose reads failed are null, linked to their failures",
       {"--bus", "sim:huge=REFP?,garbage=SMOOO?,timeout=AVERFACT?", "settings", "--json"},
       {},
       1,
       With(kSimSettings,
            {"bus string \"sim:huge=REFP?,garbage=SMOOO?,timeout=AVERFACT?\"", "reference.position null",
             "averaging.factor null", "smoothing.on null", "failures array",
             "failures[0].message string \"error in refpos\"",
             "failures[0].cause string \"the reading 1.000000E+300 is beyond a 32-bit float\"",
             "failures[0].setting string \"reference.position\"", "failures[1].message string \"error in averaging\"",
             "failures[1].cause string", "failures[1].setting string \"averaging.factor\"",
             "failures[2].message string \"error in smoothing state\"", "failures[2].cause string",
             "failures[2].setting string \"smoothing.on\"", "failures[*] object"})},
      {"a readout that failed as a whole: every value null",
       {"--bus", "sim", "--address", "5", "settings", "--json"},
       {},
       1,
       {"bus string \"sim\"", "address integer 5", "identification null", "points null", "start_hz null",
        "stop_hz null", "sweep_time_s null", "span_hz null", "reference object", "reference.position null",
        "reference.value null", "averaging object", "averaging.on null", "averaging.factor null", "smoothing object",
        "smoothing.on null", "smoothing.aperture_percent null", "failures array", "failures[*] object",
        "failures[0].message string \"GPIBERROR_debu_on\"",
        "failures[0].cause string \"nothing listens at address 5\"", "failures[0].setting null",
        "failures[1].message string \"error in VNA getconfig (IDN)\"",
        "failures[1].cause string \"nothing listens at address 5\"", "failures[1].setting null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = Cli(c.args, c.env);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_TRUE(MatchesSchema(r.out, c.rows));
  }
}

// What the analyzer sent, not the 32-bit members the report prints: 7.3,
// not 7.300000190734863. The analyzer behind quorlin-sim keeps its settings
// from one connection to the next.
TEST(CliJson, SettingsAreTheNumbersTheAnalyzerSent) {
  // Must outlive each command below: one connection writes the settings and later ones read them
  // back.
  adapter::SimProcess sim;
  // Port 0 lets the system pick a free one, so the endpoint can be asked for only after the start.
  ASSERT_TRUE(sim.Start({"--tcp", "127.0.0.1:0"}));
  const std::string bus = "prologix-tcp:" + sim.endpoint();
  // 7.3, -12.7 and 0.7 have no exact 32-bit form, so a detour through a float would change the
  // digits in the JSON.
  ASSERT_EQ(Cli({"--bus", bus, "write", "REFP 7.3;REFV -12.7;SMOOAPER 0.7;SMOOON;AVERFACT 9;AVERON;"}).exitStatus, 0);
  const ProcessResult r = Cli({"--bus", bus, "settings", "--json"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_TRUE(MatchesSchema(r.out, With(kSimSettings, {"bus string \"" + bus + "\"", "reference.position number 7.3",
                                                        "reference.value number -12.7", "averaging.on boolean true",
                                                        "averaging.factor integer 9", "smoothing.on boolean true",
                                                        "smoothing.aperture_percent number 0.7"})));
  // The report stays as it was, the members' float digits and all.
  const ProcessResult report = Cli({"--bus", bus, "settings"});
  // As a float, 7.3 is about 7.30000019, which six decimals show as 7.300000; the report therefore
  // hides the rounding that the JSON must not contain.
  EXPECT_NE(report.out.find("Ref pos= 7.300000, val = -12.700000\naveraging = 9\nsmoothing = 0.700000\n"),
            std::string::npos)
      << report.out;
}

TEST(CliJson, Info) {
  ScratchDir dir;
  // In a two-port Touchstone row the pair after S11 is S21, so S21 runs 0.1, 1.0, 0.1. That is -20
  // dB, 0 dB, -20 dB: a peak at 2 MHz with a 3 dB crossing on either side.
  const std::string twoPort = dir.Write("amp.s2p",
                                        "! a bench note\n# HZ S RI R 50\n"
                                        "1000000 0.1 0 0.1 0 0 0 0.1 0\n"
                                        "2000000 0.1 0 1.0 0 0 0 0.1 0\n"
                                        "3000000 0.1 0 0.1 0 0 0 0.1 0\n");
  // The frequencies are in MHz, so 1 and 2.5 must be reported as 1000000 and 2500000 Hz, while
  // frequency_unit keeps the file's own unit.
  const std::string onePort = dir.Write("load.s1p", "# MHz S MA R 75\n1 0.5 0\n2.5 0.5 10\n");
  const std::string table = dir.Write("load.csv",
                                      "# a table note\nFrequency (kHz),S11 magnitude (dB),S11 angle (deg)\n"
                                      "1,-6,0\n2,-7,10\n");
  // S21 is the second array, in MA: magnitude 1, then 0.5, or 0 dB and about -6 dB. The peak is
  // the first point, so there is no lower crossing, and without it no bandwidth.
  const std::string citi = dir.Write("mixed.cti",
                                     "CITIFILE A.01.01\r\nNAME DATA\r\nCOMMENT a citi note\r\n"
                                     "VAR FREQ MAG 2\r\nDATA S[1,1] RI\r\nDATA S[2,1] MA\r\n"
                                     "DATA S[1,2] RI\r\nDATA S[2,2] RI\r\n"
                                     "VAR_LIST_BEGIN\r\n1000000\r\n2000000\r\nVAR_LIST_END\r\n"
                                     "BEGIN\r\n0.1,0\r\n0.1,0\r\nEND\r\nBEGIN\r\n1,0\r\n0.5,0\r\nEND\r\n"
                                     "BEGIN\r\n0,0\r\n0,0\r\nEND\r\nBEGIN\r\n0.1,0\r\n0.1,0\r\nEND\r\n");
  // Only the path is formed; no file is written there.
  const std::string missing = dir / "missing.s2p";
  // Describes the two-port file; the other readable files override what differs. There is no s21
  // row, so each case has to add its own, be it an object or null.
  const std::vector<std::string> common = {"file string", "ports integer 2", "points integer 3",
                                           "start_hz number 1000000", "stop_hz number 3000000",
                                           "reference_ohm number 50", "format string \"RI\"",
                                           "frequency_unit string \"Hz\"", "touchstone_version integer 1",
                                           "comments array [\" a bench note\"]", "comments[*] string",
                                           "notices array []", "failures array []"};
  // The case that cannot be opened does not build on common, because there even the comments and
  // notices are null instead of empty arrays.
  const FileCase cases[] = {
      {"a two-port with its S21 peak", twoPort, 0,
       With(common, {"s21 object", "s21.peak object", "s21.peak.frequency_hz number 2000000",
                     "s21.peak.level_db number 0", "s21.lower_3db object", "s21.lower_3db.frequency_hz number",
                     "s21.lower_3db.level_db number", "s21.upper_3db object", "s21.upper_3db.frequency_hz number",
                     "s21.upper_3db.level_db number", "s21.bandwidth_hz number"})},
      {"a one-port has no S21", onePort, 0,
       With(common, {"ports integer 1", "points integer 2", "start_hz number 1000000", "stop_hz number 2500000",
                     "reference_ohm number 75", "format string \"MA\"", "frequency_unit string \"MHz\"",
                     "comments array []", "s21 null"})},
      {"a CSV table: its columns' form and unit, no Touchstone version", table, 0,
       With(common, {"ports integer 1", "points integer 2", "start_hz number 1000", "stop_hz number 2000",
                     "format string \"DB\"", "frequency_unit string \"kHz\"", "touchstone_version null",
                     "comments array [\" a table note\"]", "s21 null"})},
      {"a CITIfile mixing forms: format null, Hz, no Touchstone version", citi, 0,
       With(common, {"points integer 2", "stop_hz number 2000000", "format null", "touchstone_version null",
                     "comments array [\"a citi note\"]", "s21 object", "s21.peak object",
                     "s21.peak.frequency_hz number 1000000", "s21.peak.level_db number 0", "s21.lower_3db null",
                     "s21.upper_3db object", "s21.upper_3db.frequency_hz number",
                     "s21.upper_3db.level_db number", "s21.bandwidth_hz null"})},
      {"a file that cannot be opened: every value null, the reason in failures", missing, 1,
       {"file string", "ports null", "points null", "start_hz null", "stop_hz null", "reference_ohm null",
        "format null", "frequency_unit null", "touchstone_version null", "comments null", "notices null", "s21 null",
        "failures array", "failures[0] object",
        "failures[0].message string \"" + missing + ": cannot open file: No such file or directory\"",
        "failures[0].cause null"}},
  };
  ExpectFileJson({"info", "--json"}, cases);
}

TEST(CliJson, ScanAndPeak) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitStatus;
    // "sweeps[*]" describes the elements of the array, and "sweeps[1] object" makes sure that a
    // second one is there, as --count 2 asks. A sweep whose read failed keeps its place with null
    // values, so positions still match sweep numbers.
    std::vector<std::string> rows;
  } cases[] = {
      {"scan",
       {"--bus", "sim", "scan", "--json"},
       0,
       {"bus string \"sim\"", "instruments array", "instruments[0] object", "instruments[0].address integer 16",
        "instruments[0].identification string \"QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\"", "failures array []"}},
      {"scan where nothing listens",
       {"--bus", "sim:nolistener", "scan", "--json"},
       1,
       {"bus string \"sim:nolistener\"", "instruments array []", "failures array", "failures[0] object",
        "failures[0].message string \"no instrument answered at addresses 1 to 30\"", "failures[0].cause null"}},
      {"peak",
       {"--bus", "sim", "peak", "--count", "2", "--form5", "--json"},
       0,
       {"bus string \"sim\"", "address integer 16", "format string \"FORM5\"", "sweeps array", "sweeps[*] object",
        "sweeps[*].level_db number", "sweeps[*].frequency_hz number", "sweeps[1] object", "failures array []"}},
      {"peak whose reads fail: each sweep null",
       {"--bus", "sim:damage=OUTPDATA", "peak", "--count", "2", "--json"},
       1,
       {"bus string \"sim:damage=OUTPDATA\"", "address integer 16", "format string \"FORM4\"", "sweeps array",
        "sweeps[*] object", "sweeps[*].level_db null", "sweeps[*].frequency_hz null", "sweeps[1] object",
        "failures array", "failures[*] object", "failures[*].message string", "failures[*].cause string",
        "failures[1] object"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_TRUE(MatchesSchema(r.out, c.rows));
  }
  // The peaks are those the text shows.
  const ProcessResult text = Cli({"--bus", "sim", "peak", "--count", "1"});
  // A second run of the program with its own simulator; the comparison relies on both giving the
  // same first sweep.
  const ProcessResult json = Cli({"--bus", "sim", "peak", "--count", "1", "--json"});
  EXPECT_TRUE(MatchesSchema(json.out, {"bus string \"sim\"", "address integer 16", "format string \"FORM4\"",
                                       "sweeps array", "sweeps[0] object", "sweeps[0].level_db number",
                                       "sweeps[0].frequency_hz number", "failures array []"}));
  double textDb = 0;
  double textMhz = 0;
  // sscanf returns how many numbers it converted. Anything but 2 stops the test here, before the
  // zeros set above could be compared as if they were readings.
  ASSERT_EQ(std::sscanf(text.out.c_str(), "[0] max %lf dB @ %lf MHz", &textDb, &textMhz), 2) << text.out;
  // parse and at both throw on bad JSON or an absent key, which gtest reports as a failure of this
  // test.
  const nlohmann::json sweep = nlohmann::json::parse(json.out).at("sweeps").at(0);
  // The text shows six decimals of the same numbers.
  EXPECT_NEAR(sweep.at("level_db").get<double>(), textDb, 5e-7);
  // Hz are divided by 1e6 to match the text's MHz. Rounding to six decimals is off by at most half
  // of the last one, 5e-7, which is 0.5 Hz here.
  EXPECT_NEAR(sweep.at("frequency_hz").get<double>() / 1e6, textMhz, 5e-7);
}

// An error-term block of the given float pairs, as the analyzer frames it.
std::string ErrorTermBlock(const std::vector<float>& values) {
  std::string data;
  for (const float value : values) {
    // Takes the float's bit pattern unchanged, with no numeric conversion.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // Least significant byte first: 1.0f has the bits 3F800000 and becomes 00 00 80 3F. Shifting
    // gives this order whatever the byte order of the host.
    for (int shift = 0; shift < 32; shift += 8) data += static_cast<char>((bits >> shift) & 0xFF);
  }
  // The count in the frame uses the same byte order as the values; the learn string below is
  // framed with the opposite one.
  return FrameBlock(data, CountOrder::kLeastSignificantFirst);
}

TEST(CliJson, StateInfo) {
  ScratchDir dir;
  Backup calibrated;
  calibrated.identification = "QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1";
  // The last member is the offset from UTC in minutes: 120 is expected back as +02:00.
  calibrated.time = Timestamp{7, 2, 2008, 3, 38, 55, 120};
  // Start, stop and point count. 1234567891 has no exact 32-bit float, the nearest being
  // 1234567936, so a detour through one would show. The 2 points match the two complex values in
  // each error-term array.
  calibrated.stimulus = {300000, 1234567891, 2};
  // The expected learn_string_bytes is 40, the length of the content without the frame around it.
  calibrated.learnString = FrameBlock(std::string(40, '\x07'), CountOrder::kMostSignificantFirst);
  calibrated.calibration = CalibrationType::kS11OnePort;
  // Magnitudes 0.1 and 2, 0.75 and 0.75, 3 and 4 (3-4-5: 5).
  calibrated.errorTerms = {ErrorTermBlock({0.1f, 0, 0, -2}), ErrorTermBlock({0.75f, 0, 0, 0.75f}),
                           ErrorTermBlock({3, 0, 3, 4})};
  // A copy, so both files share the identification, time, stimulus and learn string, and one list
  // of common rows serves both.
  Backup plain = calibrated;
  plain.calibration = CalibrationType::kNone;
  // Cleared together with the calibration type, since the second case expects type "none" with an
  // empty list of arrays.
  plain.errorTerms.clear();
  const std::string calibratedFile = dir / "cal.qbk";
  const std::string plainFile = dir / "plain.qbk";
  // Asserted, so that a file that was not written is not mistaken for a fault of the command.
  ASSERT_TRUE(WriteBackupFile(calibratedFile, calibrated));
  ASSERT_TRUE(WriteBackupFile(plainFile, plain));
  const std::string damaged = dir.Write("damaged.qbk", "not a backup\n");

  // The stimulus is expected as integers here, where the other commands report their frequencies
  // as numbers.
  const std::vector<std::string> common = {
      "format_version integer 1",
      "identification string \"QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\"",
      "model string \"SIM-2P\"",
      "saved string \"2008-07-02T03:38:55+02:00\"",
      "stimulus object",
      "stimulus.start_hz integer 300000",
      "stimulus.stop_hz integer 1234567891",
      "stimulus.points integer 2",
      "calibration object",
      "learn_string_bytes integer 40",
      "failures array []",
  };
  // A file that could not be read: every value null, the reason in failures.
  const std::vector<std::string> unread = {
      "format_version null", "identification null", "model null", "saved null", "stimulus null",
      "calibration null",    "learn_string_bytes null", "failures array", "failures[0] object",
  };
  // A magnitude is sqrt(re^2 + im^2) of one pair: the first array holds (0.1, 0) and (0, -2), so
  // its range is 0.1 to 2. The two files that cannot be used fail for different reasons, one on
  // its content and one on opening, and the message and cause have to tell them apart.
  const FileCase cases[] = {
      {"a calibration with each array's magnitudes, exactly the floats'", calibratedFile, 0,
       With(common, {"calibration.type string \"S11 one-port\"", "calibration.mnemonic string \"CALIS111\"",
                     "calibration.arrays array", "calibration.arrays[*] object",
                     "calibration.arrays[*].values integer 2",
                     "calibration.arrays[0].name string \"error-term-01\"",
                     // 0.1f, not 0.1: the analyzer's float as it is.
                     "calibration.arrays[0].magnitude_min number 0.10000000149011612",
                     "calibration.arrays[0].magnitude_max number 2",
                     "calibration.arrays[1].name string \"error-term-02\"",
                     "calibration.arrays[1].magnitude_min number 0.75",
                     "calibration.arrays[1].magnitude_max number 0.75",
                     "calibration.arrays[2].name string \"error-term-03\"",
                     "calibration.arrays[2].magnitude_min number 3", "calibration.arrays[2].magnitude_max number 5"})},
      {"the state alone", plainFile, 0,
       With(common, {"calibration.type string \"none\"", "calibration.mnemonic null", "calibration.arrays array []"})},
      {"a file that is no backup", damaged, 1,
       With(unread, {"failures[0].message string \"not a usable backup: " + damaged + "\"",
                     "failures[0].cause string \"not a Quorlin backup: it does not start with "
                     "\\\"quorlin-backup\\\"\""})},
      {"a file that does not exist", dir / "missing.qbk", 1,
       With(unread, {"failures[0].message string \"error opening file: " + dir / "missing.qbk" + "\"",
                     "failures[0].cause string \"No such file or directory\""})},
  };
  ExpectFileJson({"state", "info", "--json"}, cases);
  // The text stays the default.
  const ProcessResult text = Cli({"state", "info", calibratedFile});
  // "analyzer: " is ten characters long; only the start is compared, which is enough to tell the
  // text from a JSON object.
  EXPECT_EQ(text.out.substr(0, 10), "analyzer: ");
}

}  // namespace
}  // namespace quorlin::test
