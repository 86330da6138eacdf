// quorlin-cli as a user runs it, on the simulated analyzer.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

// Puts the program's path ahead of the arguments, so a case lists only what a user would type. The
// result keeps exit status, standard output and standard error apart, and the tests below check
// each on its own.
ProcessResult Cli(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), CliPath());
  return RunProcess(args, env);
}

TEST(Cli, SettingsOnTheSimulatedAnalyzer) {
  const ProcessResult r = Cli({"--bus", "sim", "settings"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = SplitLines(r.out);
  // An ASSERT, because the lines below index into the vector and would read past its end if fewer
  // lines came back.
  ASSERT_EQ(lines.size(), 10u) << r.out;
  EXPECT_EQ(lines[0].rfind("IDN string = ", 0), 0u);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "points = 201");
  EXPECT_EQ(lines[3], "start freq = 300000.000000");
  EXPECT_EQ(lines[4], "stop freq = 3000000000.000000");
  // The span must agree with the two lines above it: 3000000000 - 300000 = 2999700000.
  EXPECT_EQ(lines[6], "span = 2999700000.000000");
}

// LC_ALL overrides LANG and the other LC_ variables. If number formatting followed such a locale,
// the start frequency would read 300000,000000 and a script parsing it would break.
TEST(Cli, SettingsUnderADecimalCommaLocaleStayInCNotation) {
  const ProcessResult r = Cli({"--bus", "sim", "settings"}, {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.out.find("start freq = 300000.000000\n"), std::string::npos) << r.out;
}

// Address 5 is a valid address at which nothing answers, so it fails at run time with status 1,
// not with the usage status 2. The failure is reported in two pairs, a message and then its cause
// indented by two spaces.
TEST(Cli, FailuresGoToStderrAndSetTheExitStatus) {
  const struct {
    std::vector<std::string> args;
    int exitStatus;
    std::vector<std::string> errLines;
  } cases[] = {
      {{"--bus", "sim", "--address", "5", "settings"},
       1,
       {"GPIBERROR_debu_on", "  nothing listens at address 5", "error in VNA getconfig (IDN)",
        "  nothing listens at address 5"}},
      {{"--bus", "sim", "preset"}, 0, {}},
      {{"--bus", "sim", "init"}, 0, {}},
      {{"--bus", "sim", "averaging-smoothing"}, 0, {}},
  };
  for (const auto& c : cases) {
    // Reads args[1], so every row of this table needs at least two arguments.
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    // Compares the whole list, so the order of the lines counts, and a command that succeeds with
    // an empty list must leave standard error silent.
    EXPECT_EQ(SplitLines(r.err), c.errLines);
  }
}

// A command line that cannot be right is refused with status 2, a message under the program's name
// and nothing on standard output. Values just outside a range stand for the range check, such as
// address 31 or averaging factors 0 and 1000.
TEST(Cli, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"--bus", "warp-drive", "settings"},
      {"--bus", "sim:bogus=1", "settings"},
      {"--bus", "vxi11:127.0.0.1,port=1,device=inst0", "scan"},
      {"--address", "31", "settings"},
      {"--address", "x", "settings"},
      {"--timeout", "0", "settings"},
      {"--bus"},
      {"--bus", "sim", "settings", "extra"},
      {"--bus", "sim", "measure", "--channel", "3"},
      {"--bus", "sim", "peak", "--count", "0"},
      {"--trace", "--bus", "sim", "measure", "--average", "0"},
      {"--trace", "--bus", "sim", "measure", "--average", "1000"},
      {"--trace", "--bus", "sim", "measure", "--ifbw", "5Hz"},
      {"--trace", "--bus", "sim", "measure", "--ifbw", "7kHz"},
  };
  for (const auto& args : cases) {
    const ProcessResult r = Cli(args);
    // The first case has no arguments at all, so args[0] may be read only after the empty check.
    EXPECT_EQ(r.exitStatus, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(r.err.find("quorlin-cli: "), std::string::npos);
    // The rows with --trace give this check its force: the trace reports bus calls by name, so an
    // analyzer opened before the value was refused would show up here.
    EXPECT_EQ(r.err.find("ibdev"), std::string::npos) << "refused before any bus call";
    EXPECT_EQ(r.out, "");
  }
}

// Every command parses through one option table: a value-taking option
// without its value, a flag given one, an option no row names, options given
// twice, and the global options wherever they stand.
TEST(Cli, OptionTablesTakeValuesFlagsAndRepeats) {
  ScratchDir dir;
  // No row creates this file, yet the convert rows naming it expect usage errors: the command line
  // has to be judged complete before the input file is opened.
  const std::string a = dir / "a.s2p";
  const std::string b = dir / "b.s2p";
  // Builds the complete standard error text of a usage error, hint line included, so the rows can
  // be compared for equality and any extra output fails them.
  const auto usage = [](const std::string& text) { return "quorlin-cli: " + text + "\nTry 'quorlin-cli --help'.\n"; };
  const struct {
    std::vector<std::string> args;
    int exitStatus;
    std::string out;
    std::string err;
  } rows[] = {
      {{"--bus"}, 2, "", usage("--bus needs a value")},
      {{"--bus", "sim", "measure", "--user-info"}, 2, "", usage("--user-info needs a value")},
      {{"--bus", "sim", "measure", "-o"}, 2, "", usage("-o needs a value")},
      {{"--bus", "sim", "measure", "--form5", "x"}, 2, "", usage("unexpected argument \"x\"")},
      {{"--bus", "sim", "measure", "--bogus"}, 2, "", usage("unexpected argument \"--bogus\"")},
      {{"--bus", "sim", "measure", "--digits"}, 2, "", usage("--digits needs a value")},
      {{"--bus", "sim", "peak", "--count", "2", "--count", "0"}, 2, "", usage("the count must lie in 1 to 100000")},
      {{"--bus", "sim", "query"}, 2, "", usage("no command text given")},
      {{"--bus", "sim", "query", "--hex"}, 2, "", usage("no command text given")},
      {{"convert", a, "-o"}, 2, "", usage("-o needs a value")},
      {{"convert", a, "--output", ""}, 2, "", usage("the output file name is empty")},
      {{"convert", a, "--bogus"}, 2, "", usage("unknown option \"--bogus\"")},
      {{"convert", a, b}, 2, "", usage("unexpected argument \"" + b + "\"")},
      {{"convert", "-o", b}, 2, "", usage("no Touchstone file given")},
      {{"measure", "--address", "31"}, 2, "", usage("the address must lie in 0 to 30")},
      {{"--version", "--bus"}, 0, "quorlin-cli 1.0.0.1\n", ""},
      {{"--bus", "sim", "measure", "-o", a, "--output", b, "--repeat", "1", "--repeat", "2", "--interval", "0"},
       0, "wrote " + dir / "b_001.s2p" + " (201 points)\nwrote " + dir / "b_002.s2p" + " (201 points)\n", ""},
  };
  // Repeated options take the last value: --count 2 --count 0 is refused for the 0, and --repeat 1
  // --repeat 2 yields two files, _001 and _002. The short and long spellings, -o and --output,
  // count as one option, so the files are named after b.
  for (const auto& row : rows) {
    std::string line;
    for (const std::string& arg : row.args) line += arg + " ";
    SCOPED_TRACE(line);
    const ProcessResult r = Cli(row.args);
    EXPECT_EQ(r.exitStatus, row.exitStatus);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
  }
  EXPECT_FALSE(std::filesystem::exists(a)) << "the last -o wins";
}

TEST(Cli, HelpAndVersion) {
  const ProcessResult version = Cli({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, "quorlin-cli 1.0.0.1\n");

  const ProcessResult help = Cli({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  // Looks for single words only, so the help text can be reworded or rearranged without touching
  // this test.
  for (const char* word : {"settings", "measure", "peak", "scan", "sim"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;

  const ProcessResult peakHelp = Cli({"peak", "--help"});
  EXPECT_EQ(peakHelp.exitStatus, 0);
  // These figures are part of the help's promise to the user; changing one in the help means
  // changing it here.
  for (const char* setting : {"401 points", "reference position 7.5", "reference value 0"})
    EXPECT_NE(peakHelp.out.find(setting), std::string::npos) << setting;
  const ProcessResult avgHelp = Cli({"averaging-smoothing", "--help"});
  for (const char* setting : {"averaging factor 5", "smoothing aperture 1"})
    EXPECT_NE(avgHelp.out.find(setting), std::string::npos) << setting;
}

TEST(Cli, ScanFindsTheSimulatedAnalyzerOnly) {
  const ProcessResult r = Cli({"--bus", "sim", "scan"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // Equality with a single line also shows that no other address was reported as answering.
  EXPECT_EQ(r.out, "16: QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\n");
  EXPECT_EQ(r.err, "") << "a progress line where no terminal watches";
}

// Everything the command line writes to a terminal, stdout and stderr alike.
std::string RunOnTerminal(const std::vector<std::string>& args) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process
  // itself.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
  // Copied into a string before the fork, since ptsname returns a pointer to storage that a later
  // call may overwrite.
  const std::string slave = ptsname(master);
  const pid_t pid = fork();
  if (pid == 0) {
    // Starts a session of its own, detaching the child from the test's terminal before it opens
    // the new one.
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);
    // Both outputs share one terminal, so the text read back holds steps and results in the order
    // they were written. Standard input stays the test's own.
    dup2(fd, 1);
    dup2(fd, 2);
    // The pointers borrow from cli and args, so both must stay alive and unchanged until execv has
    // replaced the process.
    std::vector<char*> argv;
    const std::string cli = CliPath();
    argv.push_back(const_cast<char*>(cli.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output the child
    // inherited from the test process, which exit would run and flush a second time.
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  // Reading fails with EIO once the program has closed the terminal.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(master);
  int status = 0;
  // Waits only after the output is drained; the other way round, a program that filled the
  // terminal's buffer would block on writing while the test blocked on waiting. The status is
  // dropped, as callers judge by the text alone.
  waitpid(pid, &status, 0);
  return out;
}

// Each step rewrites one line; a result starts a clean line, and the last
// step is wiped at the end.
TEST(Cli, CommandsShowTheirStepOnATerminalAndWipeIt) {
  ScratchDir dir;
  const std::string file = dir / "m.s2p";
  // Every step starts with a carriage return and the erase-to-end-of-line sequence, which is how
  // it replaces the one before. Results end in \r\n because the terminal turns the program's
  // newline into both. Of eight steps, 3 to 6 read the four parameters, so S22, the fourth, is
  // step 6.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> shown;  // in this order
  } cases[] = {
      {{"--bus", "sim", "scan"},
       {"\r\x1b[K[1/30] asking address 1\r\x1b[K", "16: QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\r\n",
        "\r\x1b[K[30/30] asking address 30\r\x1b[K"}},
      {{"--bus", "sim", "measure", "-o", file},
       {"\r\x1b[K[1/8] opening address 16", "\r\x1b[K[3/8] reading S11 (1 of 4)",
        "\r\x1b[K[7/8] returning the analyzer to local", "\r\x1b[K[8/8] writing " + file,
        "\r\x1b[Kwrote " + file + " (201 points)\r\n"}},
      // 16 sweeps of 2 s a parameter, at 20 times the wall clock's pace.
      {{"--bus", "sim:sweep_s=2,timescale=20", "measure", "--average", "16", "-o", file},
       {"\r\x1b[K[3/8] reading S11 (1 of 4)", "\r\x1b[K[3/8] S11: averaging 16 sweeps, about 32 s left (1 of 4)",
        "\r\x1b[K[6/8] S22: averaging 16 sweeps, about 32 s left (4 of 4)",
        "\r\x1b[Kwrote " + file + " (201 points)\r\n"}},
      {{"--bus", "sim", "measure", "--repeat", "2", "--interval", "1", "-o", file},
       {"\r\x1b[K[1/8] run 1 of 2: opening address 16", "\r\x1b[Krun 2 of 2: starts in about 1 s",
        "\r\x1b[K[1/8] run 2 of 2: opening address 16"}},
  };
  // In the averaging row the time shown is the analyzer's: 16 sweeps of 2 s make 32 s, which pass
  // in 1.6 s at 20 times the pace.
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const std::string shown = RunOnTerminal(c.args);
    std::size_t at = 0;
    for (const std::string& text : c.shown) {
      const std::size_t found = shown.find(text, at);
      EXPECT_NE(found, std::string::npos) << text << " in " << ::testing::PrintToString(shown);
      // Moves past each match so the next text must come after it. After a miss the position
      // stays, and the remaining texts are still looked for.
      if (found != std::string::npos) at = found + text.size();
    }
    EXPECT_TRUE(shown.ends_with("\r\x1b[K") || shown.ends_with("\r\n")) << ::testing::PrintToString(shown);
    // The erase sequence is four characters long, and adding 4 skips its own bracket. Another
    // bracket after the last erase could only open a step count such as [8/8] that was never
    // wiped.
    EXPECT_EQ(shown.find("[", shown.rfind("\r\x1b[K") + 4), std::string::npos) << "a step left on screen";
  }
}

}  // namespace
}  // namespace quorlin::test

namespace quorlin::test {
namespace {

TEST(Cli, InfoDescribesAFileAndRefusesABadOne) {
  quorlin::test::ScratchDir dir;
  const std::string good = dir / "m.s2p";
  // The file described below comes from this measurement, so there is no point in going on without
  // it.
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "-o", good}).exitStatus, 0);
  const ProcessResult r = Cli({"info", good});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  for (const char* line : {"ports: 2\n", "points: 201\n", "frequency: 300.000000 kHz to 3.000000 GHz\n",
                           "comment: !User Info: I'm lazy \n", "S21 peak: 1."})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;

  // A two-port point takes 9 values, the frequency and a pair for each of four parameters. The
  // second line has only 3, and the message must name that line.
  const std::string bad = dir.Write("bad.s2p", "# GHz S MA R 50\n1.0 0.5 0\n");
  const std::string missing = dir / "missing.s2p";
  // Three different failures: a file that opens but does not parse, one that cannot be opened, and
  // a directory, which opens for reading but fails at the first read. Each message starts with the
  // path.
  const struct {
    std::string file;
    std::string err;
  } refusals[] = {
      {bad, bad + ":2: expected 9 values for a two-port point, got 3\n"},
      {missing, missing + ": cannot open file: No such file or directory\n"},
      {dir.path(), dir.path() + ": cannot read file: Is a directory\n"},
  };
  for (const auto& refusal : refusals) {
    const ProcessResult refused = Cli({"info", refusal.file});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, refusal.err);
  }
}

// Bytes from a file or the analyzer reach the terminal whole, its control
// characters escaped: a NUL cuts nothing, an ESC drives nothing.
TEST(Cli, ControlCharactersInFileAndAnalyzerTextAreShownEscaped) {
  ScratchDir dir;
  using namespace std::string_literals;
  // The s suffix makes a std::string of the literal's full length. As a plain C string the text
  // would end at the NUL, and neither the rest of the comment nor the data would reach the file.
  const std::string file = dir.Write("odd.s2p",
                                     "! before\0after \x1b[31mred\r\n# GHz S MA R 50\r\n"
                                     "1.0 0.5 0 0.9 10 0.1 0 0.5 0\r\n1.1 0.5 0 0.8 10 0.1 0 0.5 0\r\n"s);
  const ProcessResult info = Cli({"info", file});
  EXPECT_EQ(info.exitStatus, 0) << info.err;
  // The carriage return of the line ending is not part of the comment, so no \x0d appears before
  // the newline.
  EXPECT_NE(info.out.find("comment: ! before\\x00after \\x1b[31mred\n"), std::string::npos) << info.out;
  // The points after the odd comment are still read. S21 is the second pair in a two-port row, 0.9
  // at 1.0 GHz against 0.8 at 1.1 GHz, so the peak lies at 1.0 GHz.
  EXPECT_NE(info.out.find("S21 peak: 1.000000 GHz"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find('\x1b'), std::string::npos);

  // The simulator's garbage reply carries a DEL.
  const ProcessResult settings = Cli({"--bus", "sim:garbage=IDN?", "settings"});
  EXPECT_NE(settings.out.find("IDN string = #?\\x7f garbage, no number\n"), std::string::npos) << settings.out;
  // The escaped form is expected above; here the raw byte must be absent from the whole output,
  // not just from that line.
  EXPECT_EQ(settings.out.find('\x7f'), std::string::npos);
}

}  // namespace
}  // namespace quorlin::test
