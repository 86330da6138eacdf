// What quorlin-cli prints on its standard output: a result that cannot be
// written is a failure, whichever command printed it.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

ProcessResult Cli(std::vector<std::string> args, const std::function<void()>& beforeExec = {}) {
  args.insert(args.begin(), CliPath());
  return RunProcess(args, {}, {}, beforeExec);
}

// Standard output on a file opened with flags (in the program's process).
std::function<void()> StdoutOn(std::string path, int flags = O_WRONLY) {
  return [path = std::move(path), flags] {
    const int fd = open(path.c_str(), flags, 0644);
    if (fd >= 0) dup2(fd, STDOUT_FILENO);
  };
}

TEST(CliOutput, EveryCommandFailsWhenItsOutputCannotBeWritten) {
  ScratchDir dir;
  const std::string s2p = dir / "m.s2p";
  const std::string qbk = dir / "state.qbk";
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "-o", s2p}).exitStatus, 0);
  ASSERT_EQ(Cli({"--bus", "sim:cal=s11", "state", "save", qbk}).exitStatus, 0);
  // measure, convert and state save write their files before they print.
  const std::vector<std::string> writesFiles[] = {
      {"--bus", "sim", "measure", "-o", dir / "again.s2p"},
      {"convert", s2p, "-o", dir / "converted.s2p"},
      {"--bus", "sim", "state", "save", dir / "again.qbk"},
  };
  const std::vector<std::vector<std::string>> prints = {
      {"--bus", "sim", "settings"},
      {"--bus", "sim", "settings", "--json"},
      {"--bus", "sim", "init"},
      {"--bus", "sim", "query", "IDN?;"},
      {"--bus", "sim", "query", "--hex", "IDN?;"},
      {"--bus", "sim", "peak", "--count", "2"},
      {"--bus", "sim", "peak", "--count", "2", "--json"},
      {"--bus", "sim", "scan"},
      {"--bus", "sim", "scan", "--json"},
      {"info", s2p},
      {"info", "--json", s2p},
      {"state", "info", qbk},
      {"state", "info", "--json", qbk},
      {"--bus", "sim", "state", "load", qbk},
      {"--help"},
      {"settings", "--help"},
      {"--version"},
  };
  const struct {
    const char* name;
    std::function<void()> output;
    const char* reason;
    bool limitsFiles;  // the commands' own files too
  } outputs[] = {
      {"a full device", StdoutOn("/dev/full"), "No space left on device", false},
      {"a file over the size limit", [&] {
         StdoutOn(dir / "limited", O_WRONLY | O_CREAT | O_TRUNC)();
         const rlimit limit{8, 8};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       "File too large", true},
      {"a closed descriptor", [] { close(STDOUT_FILENO); }, "Bad file descriptor", false},
  };
  for (const auto& output : outputs) {
    std::vector<std::vector<std::string>> commands = prints;
    if (!output.limitsFiles) commands.insert(commands.end(), std::begin(writesFiles), std::end(writesFiles));
    for (const std::vector<std::string>& args : commands) {
      SCOPED_TRACE(std::string(output.name) + ": " + ::testing::PrintToString(args));
      const ProcessResult r = Cli(args, output.output);
      EXPECT_EQ(r.exitStatus, 1) << r.err;
      EXPECT_TRUE(r.err.ends_with("error writing output: " + std::string(output.reason) + "\n")) << r.err;
    }
  }
}

// Nothing to print, nothing to fail: a command that writes no output does
// not trip over one it could not have written.
TEST(CliOutput, ACommandThatPrintsNothingIsNotFailedByItsOutput) {
  for (const auto& output : {StdoutOn("/dev/full"), std::function<void()>([] { close(STDOUT_FILENO); })}) {
    const ProcessResult r = Cli({"--bus", "sim", "write", "AVERON;"}, output);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

// Where the report goes to stderr (the file itself on stdout), stderr is checked too.
TEST(CliOutput, AReportThatCannotBeWrittenFailsToo) {
  ScratchDir dir;
  const std::string file = dir / "m.s2p";
  const ProcessResult r = Cli({"--bus", "sim", "measure", "--display-settings", "-o", "-"}, [&] {
    StdoutOn(file, O_WRONLY | O_CREAT | O_TRUNC)();
    const int fd = open("/dev/full", O_WRONLY);
    dup2(fd, STDERR_FILENO);
  });
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(ReadWholeFile(file).find("\r\n3.0000000000\t"), std::string::npos) << "the file itself went out whole";
}

}  // namespace
}  // namespace quorlin::test
