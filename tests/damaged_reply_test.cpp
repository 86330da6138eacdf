// quorlin-cli measure against a simulated analyzer whose replies are damaged
// one way per row: each row's failure is told, the exit status is 1, no file
// appears, and a file already at the path keeps its bytes and its time.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

using Lines = std::vector<std::string>;

// The failures of a refused S11 array, each with its cause.
Lines NoTrace(const std::string& cause) {
  // The cause appears twice, indented below the message for the single channel and again below the
  // summary for all four parameters. Since S11 already fails, no other parameter is named.
  return {"error in read sparam from channel", "  S11: " + cause, "error reading all four sparams", "  S11: " + cause,
          "measurement failed: no file written"};
}

// Takes text rather than numbers because the message shows the frequencies with six decimals, as
// in 1000000000.000000.
std::string NotIncreasing(const char* start, const char* stop) {
  // Wrapping the first literal in std::string makes the + operators join strings; two plain
  // character pointers cannot be added.
  return std::string("measurement failed: the sweep is not an increasing frequency range (start ") + start +
         " Hz, stop " + stop + " Hz)";
}

// bus is the text given to --bus, where the part after "sim:" selects the damage. messages is the
// whole of standard error, line by line, so an extra line fails a row as well.
struct Row {
  const char* damage;
  std::string bus;
  bool form5;
  Lines messages;
};

// Has to be defined before kRows, which copies it; objects at this level are initialized in the
// order they appear in the file.
const std::string kForm4Garbled = "FORM4 trace with a field that is not one number, or without its ',' or line feed";

// FORM4 takes 50 bytes a point, so 201 points are 10050 bytes and 101 are 5050. FORM5 takes 8
// bytes a point after a 4-byte header: 201*8 = 1608, or 1612 in all. The header count has its low
// byte first: 'H' is 0x48, so "H\x06" is 0x0648 = 1608, while 'P' gives 1616 and '@' 1600, one
// point too many or too few. The backslash in "?\?" keeps the two question marks and the quote
// after them from forming a trigraph.
const Row kRows[] = {
    {"reports 101 points, sends 201", "sim:points=101", false,
     NoTrace("trace of 10050 bytes, expected 5050 (FORM4, 101 points)")},
    {"reports 101 points, sends 201 (FORM5)", "sim:points=101", true,
     NoTrace("FORM5 header '#AH\\x06', expected '#A' and the byte count 808 (101 points)")},
    {"reports 1601 points, sends 201", "sim:points=1601", false,
     NoTrace("trace of 10050 bytes, expected 80050 (FORM4, 1601 points)")},
    {"reports 1601 points, sends 201 (FORM5)", "sim:points=1601", true,
     NoTrace("FORM5 header '#AH\\x06', expected '#A' and the byte count 12808 (1601 points)")},
    {"reports 11 points, sends 201", "sim:points=11", false,
     NoTrace("trace of 10050 bytes, expected 550 (FORM4, 11 points)")},
    {"an exponent digit of FORM4 damaged", "sim:damage=OUTPDATA", false, NoTrace(kForm4Garbled)},
    {"FORM4 fields without ',' and line feeds", "sim:noseparators=OUTPDATA", false, NoTrace(kForm4Garbled)},
    {"FORM4 text where FORM5 was asked for", "sim:form4text=OUTPDATA", true,
     NoTrace("FORM5 header '  +8', expected '#A' and the byte count 1608 (201 points)")},
    {"FORM5 header without #A", "sim:damage=OUTPDATA", true,
     NoTrace("FORM5 header '#XH\\x06', expected '#A' and the byte count 1608 (201 points)")},
    {"FORM5 header count too big", "sim:bigcount=OUTPDATA", true,
     NoTrace("FORM5 header '#AP\\x06', expected '#A' and the byte count 1608 (201 points)")},
    {"FORM5 header count too small", "sim:smallcount=OUTPDATA", true,
     NoTrace("FORM5 header '#A@\\x06', expected '#A' and the byte count 1608 (201 points)")},
    {"FORM5 header count garbled", "sim:badcount=OUTPDATA", true,
     NoTrace("FORM5 header '#A?\?', expected '#A' and the byte count 1608 (201 points)")},
    {"an endless trace", "sim:endless=OUTPDATA", false,
     NoTrace("trace went on past 10050 bytes without END, expected 10050 (FORM4, 201 points)")},
    {"an endless trace (FORM5)", "sim:endless=OUTPDATA", true,
     NoTrace("trace went on past 1612 bytes without END, expected 1612 (FORM5, 201 points)")},
    // Without a point count nothing is swept.
    {"junk after the point count", "sim:junk=POIN?", false,
     {"error in VNA getconfig points", "  reply held more than a number: '+2.01000000000000E+002 junk'",
      "measurement failed: no file written"}},
    {"junk after the start frequency", "sim:junk=STAR?", false,
     {"error in FreqRange (read)", "  reply held more than a number: '+3.00000000000000E+005 junk'",
      "error in VNA getconfig freq", "  reply held more than a number: '+3.00000000000000E+005 junk'",
      "measurement failed: no file written"}},
    {"an endless point count", "sim:endless=POIN?", false,
     {"error in VNA getconfig points", "  reply went on without END: '+2.01000000000000E+002'",
      "measurement failed: no file written"}},
    {"an endless span", "sim:endless=SPAN?", false,
     {"error in VNA getconfig span", "  reply went on without END: '+2.99970000000000E+009'",
      "measurement failed: no file written"}},
    {"a CW sweep", "sim:start=1e9,stop=1e9", false,
     {NotIncreasing("1000000000.000000", "1000000000.000000")}},
    {"a reversed sweep", "sim:start=2e9,stop=1e9", false,
     {NotIncreasing("2000000000.000000", "1000000000.000000")}},
    {"a negative start", "sim:start=-1e6", false, {NotIncreasing("-1000000.000000", "3000000000.000000")}},
};

// Runs the command line program as a separate process, so the exit status, both output streams and
// the file are seen as a user would see them.
ProcessResult Measure(const Row& row, const std::string& path) {
  std::vector<std::string> args = {CliPath(), "--bus", row.bus, "measure", "-o", path};
  if (row.form5) args.push_back("--form5");
  return RunProcess(args);
}

TEST(DamagedReplies, FailWithTheirMessageAndWriteNoFile) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.damage);
    // A new directory for each row, so a file left by one row cannot be mistaken for another's.
    ScratchDir dir;
    const std::string fresh = dir / "fresh.s2p";
    const ProcessResult r = Measure(row, fresh);
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_EQ(SplitLines(r.err), row.messages);
    EXPECT_EQ(r.out, "");
    // Not even an empty or partial file may be left behind.
    EXPECT_FALSE(std::filesystem::exists(fresh));

    const std::string kept = dir / "kept.s2p";
    WriteWholeFileForTest(kept, "old contents\r\n");
    // With a time far in the past, a rewrite moves the file's time visibly, even if it puts back
    // the same bytes. Had the file kept its creation time, a rewrite within the same second could
    // go unnoticed, as only whole seconds are compared.
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, kept.c_str(), times, 0), 0);
    // The same damage again, this time with a file already at the path.
    EXPECT_EQ(Measure(row, kept).exitStatus, 1);
    EXPECT_EQ(ReadWholeFile(kept), "old contents\r\n");
    // The word struct is needed because stat is also the name of the function called next.
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(std::vector<std::string>{std::filesystem::directory_iterator(dir.path())->path().filename()},
              std::vector<std::string>{"kept.s2p"});
  }
}

// The settings readout still reports what the analyzer said.
TEST(DamagedReplies, TheSettingsReadoutShowsABackwardsRange) {
  // The same bus setting makes measure fail in the table above. The demand for an increasing range
  // therefore belongs to measuring, not to reading the settings.
  const ProcessResult r = RunProcess({CliPath(), "--bus", "sim:start=2e9,stop=1e9", "settings"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // Both lines are searched for as one piece, so they must be adjacent and in this order, whatever
  // else is printed around them.
  EXPECT_NE(r.out.find("start freq = 2000000000.000000\nstop freq = 1000000000.000000\n"), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace quorlin::test
