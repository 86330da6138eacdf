// quorlin's arguments, run as a process; none of these cases opens the dialog.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace quorlin::test {
namespace {

// Starts the built program as a child process once per table row, with the row's arguments after
// the program path, and compares the exit status exactly but stdout and stderr only by looking for
// a piece of text, so wording around that piece may change freely.
TEST(CommandLine, AnswersWithoutOpeningTheDialog) {
  struct Case {
    std::vector<std::string> args;
    int exitStatus;
    std::string out;  // expected within stdout
    std::string err;  // expected within stderr
  };
  const Case cases[] = {
      {{"--version"}, 0, "quorlin 1.0.0.1\n", ""},
      {{"--help"}, 0, "usage: quorlin [--bus BUS] [--trace] [--help] [--version]", ""},
      {{"--bus", "bogus"}, 2, "", "unknown bus \"bogus\""},
      {{"--bus", "sim:frobnicate=1"}, 2, "", "quorlin: "},
      {{"--bus"}, 2, "", "missing value after \"--bus\""},
      {{"--colour"}, 2, "", "unknown argument \"--colour\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{QUORLIN_GUI_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.front());
    // Qt's offscreen platform lets the process start on a machine without a display.
    const ProcessResult r = RunProcess(argv, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace quorlin::test
