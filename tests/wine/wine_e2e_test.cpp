// quorlin-cli.exe and quorlin-sim.exe, the Windows build, run under wine and
// held against this build's programs: for the same commands the same bus
// log (--trace), the same report and a file byte for byte the same but for
// its date line, on the simulated analyzer, on a stand-in GPIB-32.DLL, and
// through quorlin-sim on TCP and on a serial port; then what only Windows
// does: the console's Ctrl-C, the file replace's faults, UTF-8 names and the
// buses this build lacks.
//
// tools/test-windows names the Windows build (QUORLIN_WINDOWS_BUILD), the
// wine loader (QUORLIN_WINE) and the prefix (WINEPREFIX, with a wineserver
// kept running, so a program's end is not held up by one starting).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapter/sim_process.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"
#include "support/signal_stop.h"
#include "support/sim_comparison.h"
#include "support/why.h"

namespace quorlin::test {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string(name) + " is not set: run tools/test-windows");
  return value;
}

std::string WindowsBuild() { return Env("QUORLIN_WINDOWS_BUILD"); }
std::vector<std::string> WineCli(const std::string& exe = WindowsBuild() + "/cli/quorlin-cli.exe") {
  return {Env("QUORLIN_WINE"), exe};
}
std::vector<std::string> WineSim() { return {Env("QUORLIN_WINE"), WindowsBuild() + "/adapter/quorlin-sim.exe"}; }
std::string WindowsFake() { return WindowsBuild() + "/tests/windows/GPIB-32.dll"; }

// The arguments reach the program as UTF-8 only from a UTF-8 environment.
ProcessResult Launch(std::vector<std::string> program, const std::vector<std::string>& args,
                  const std::string& cwd = {}) {
  program.insert(program.end(), args.begin(), args.end());
  return RunProcess(program, {"LC_ALL=C.UTF-8"}, cwd);
}

// The file without its date line, which names the second it was written.
std::string Undated(const std::string& s2p) {
  const std::size_t date = s2p.find("! Date: ");
  if (date == std::string::npos) return s2p;
  return s2p.substr(0, date) + s2p.substr(s2p.find("\r\n", date) + 2);
}

// Every line of a .s2p ends in CR LF on every platform, and only there.
void ExpectCrLfLines(const std::string& s2p) {
  ASSERT_FALSE(s2p.empty());
  for (std::size_t i = 0; i < s2p.size(); ++i) {
    if (s2p[i] == '\n') {
      EXPECT_TRUE(i > 0 && s2p[i - 1] == '\r') << "a bare LF at byte " << i;
    }
    if (s2p[i] == '\r') {
      EXPECT_TRUE(i + 1 < s2p.size() && s2p[i + 1] == '\n') << "a CR without LF at byte " << i;
    }
  }
  EXPECT_EQ(s2p.substr(s2p.size() - 2), "\r\n");
}

// quorlin-cli.exe in a folder of its own, with the stand-in as GPIB-32.DLL
// beside it, where the default names are looked for.
std::string CliBesideTheLibrary(const ScratchDir& dir) {
  const fs::path bin = fs::path(dir.path()) / "bin";
  fs::create_directory(bin);
  fs::copy_file(WindowsBuild() + "/cli/quorlin-cli.exe", bin / "quorlin-cli.exe");
  fs::copy_file(WindowsFake(), bin / "GPIB-32.dll");
  return (bin / "quorlin-cli.exe").string();
}

struct SameRow {
  const char* name;
  bool library;  // the stand-in GPIB-32.DLL (the Linux one of the same source here); else sim
  std::vector<std::string> args;
  const char* sim = "sim";
};

void PrintTo(const SameRow& row, std::ostream* os) { *os << row.name; }

class SameAsLinuxTest : public ::testing::TestWithParam<SameRow> {};

TEST_P(SameAsLinuxTest, BusLogReportAndFile) {
  const SameRow& row = GetParam();
  const ScratchDir dir;
  fs::create_directory(dir / "linux");
  fs::create_directory(dir / "windows");
  std::vector<std::string> linux{"--bus", row.library ? std::string("ni488:") + FAKE_GPIB32 : row.sim, "--trace"};
  std::vector<std::string> windows{"--bus", row.library ? "ni488" : row.sim, "--trace"};
  linux.insert(linux.end(), row.args.begin(), row.args.end());
  windows.insert(windows.end(), row.args.begin(), row.args.end());
  const ProcessResult l = Launch({CliPath()}, linux, dir / "linux");
  const ProcessResult w =
      Launch(row.library ? WineCli(CliBesideTheLibrary(dir)) : WineCli(), windows, dir / "windows");
  ASSERT_EQ(l.exitStatus, 0) << l.err;
  EXPECT_EQ(w.exitStatus, 0) << w.err;
  EXPECT_EQ(Lf(w.err), l.err);
  EXPECT_EQ(Lf(w.out), l.out);
  if (row.args[0] == "measure") {
    const std::string ls2p = ReadWholeFile(dir / "linux/dut.s2p");
    const std::string ws2p = ReadWholeFile(dir / "windows/dut.s2p");
    ExpectCrLfLines(ws2p);
    EXPECT_EQ(Undated(ws2p), Undated(ls2p));
    EXPECT_NE(ws2p.find("! Date: "), std::string::npos);
  }
}

const SameRow kSameRows[] = {
    {"SimSettings", false, {"settings"}},
    {"SimMeasureForm4", false, {"measure", "-o", "dut.s2p"}},
    {"SimMeasureForm5", false, {"measure", "--form5", "-o", "dut.s2p"}},
    {"Gpib32Settings", true, {"settings"}},
    {"Gpib32MeasureForm4", true, {"measure", "-o", "dut.s2p"}},
    {"Gpib32MeasureForm5", true, {"measure", "--form5", "-o", "dut.s2p"}},
    {"SimStateSave", false, {"state", "save", "s.qbk"}, "sim:cal=full2"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SameAsLinuxTest, ::testing::ValuesIn(kSameRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A backup is binary past its text lines: one written on Windows with a CR
// added anywhere fails its checksums on every other machine.
TEST(WineTest, ABackupSavedOnWindowsReadsAndLoadsAsOnLinux) {
  const ScratchDir dir;
  const ProcessResult saved = Launch(WineCli(), {"--bus", "sim:cal=full2", "state", "save", "s.qbk"}, dir.path());
  ASSERT_EQ(saved.exitStatus, 0) << saved.err;
  const std::vector<std::string> uses[] = {{"state", "info", "s.qbk"},
                                           {"--bus", "sim", "--trace", "state", "load", "s.qbk"}};
  for (const std::vector<std::string>& args : uses) {
    const ProcessResult l = Launch({CliPath()}, args, dir.path());
    const ProcessResult w = Launch(WineCli(), args, dir.path());
    ASSERT_EQ(l.exitStatus, 0) << args[args.size() - 3] << ": " << l.err;
    EXPECT_EQ(w.exitStatus, 0) << w.err;
    EXPECT_EQ(Lf(w.err), l.err);
    EXPECT_EQ(Lf(w.out), l.out);
  }
}

// Standard output takes the file's bytes unchanged: no CR added before its LFs.
TEST(WineTest, StandardOutputGetsTheFileByteForByte) {
  const ProcessResult l = Launch({CliPath()}, {"--bus", "sim", "measure", "-o", "-"});
  const ProcessResult w = Launch(WineCli(), {"--bus", "sim", "measure", "-o", "-"});
  ASSERT_EQ(l.exitStatus, 0) << l.err;
  ASSERT_EQ(w.exitStatus, 0) << w.err;
  ExpectCrLfLines(w.out);
  EXPECT_EQ(Undated(w.out), Undated(l.out));
}

// The default names are looked for beside the program and in the system's
// folders, never in the current folder, where any file of that name would
// be loaded; a path names exactly that file.
TEST(WineTest, TheLibraryIsFoundBesideTheProgramNotInTheCurrentFolder) {
  const ScratchDir dir;
  fs::create_directory(dir / "bin");
  fs::create_directory(dir / "work");
  fs::copy_file(WindowsBuild() + "/cli/quorlin-cli.exe", dir / "bin/quorlin-cli.exe");
  fs::copy_file(WindowsFake(), dir / "work/GPIB-32.dll");
  const std::vector<std::string> cli = WineCli(dir / "bin/quorlin-cli.exe");
  for (const char* bus : {"ni488", "ni488:GPIB-32.dll"}) {
    SCOPED_TRACE(bus);
    const ProcessResult r = Launch(cli, {"--bus", bus, "init"}, dir / "work");
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("GPIBERROR_initialize (getting device handle)"), std::string::npos) << r.err;
    if (std::string_view(bus) == "ni488") {
      EXPECT_NE(r.err.find("no GPIB library found (tried ni4882.dll, GPIB-32.DLL); install NI-488.2"),
                std::string::npos)
          << r.err;
    }
  }
  const ProcessResult explicitPath = Launch(cli, {"--bus", "ni488:.\\GPIB-32.dll", "init"}, dir / "work");
  EXPECT_EQ(explicitPath.exitStatus, 0) << explicitPath.err;
}

enum class Link { kTcp, kSerial };

class PrologixFromWineTest : public ::testing::TestWithParam<Link> {
 protected:
  void TearDown() override {
    if (!comLink_.empty()) fs::remove(comLink_);
  }

  // Starts this build's quorlin-sim; the bus strings by which wine reaches it.
  std::vector<std::string> StartSim(const std::string& options) {
    std::vector<std::string> args{"--options", options};
    if (GetParam() == Link::kTcp) args.insert(args.begin(), {"--tcp", "127.0.0.1:0"});
    const Result<void> started = sim_.Start(args);
    EXPECT_TRUE(started) << Why(started);
    if (GetParam() == Link::kTcp) return {"prologix-tcp:" + sim_.endpoint()};
    // Wine's COM12 is the device its dosdevices link names: here the simulator's terminal.
    comLink_ = Env("WINEPREFIX") + "/dosdevices/com12";
    fs::remove(comLink_);
    fs::create_symlink(sim_.endpoint(), comLink_);
    return {"prologix:COM12,reset_wait_ms=0", "prologix:\\\\.\\COM12,reset_wait_ms=0"};
  }

  adapter::SimProcess sim_;
  std::string comLink_;
};

TEST_P(PrologixFromWineTest, SettingsAndMeasurementMatchTheSimBus) {
  const std::vector<std::string> buses = StartSim("seed=3");
  const ProcessResult expected = Launch({CliPath()}, {"--bus", "sim:seed=3", "settings"});
  ASSERT_EQ(expected.exitStatus, 0) << expected.err;
  for (const std::string& bus : buses) {
    SCOPED_TRACE(bus);
    const ProcessResult r = Launch(WineCli(), {"--bus", bus, "settings"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(Lf(r.out), expected.out);
    EXPECT_EQ(Lf(r.err), expected.err);
  }
  sim_.Stop();
  const std::string bus = StartSim("seed=4")[0];
  const ScratchDir dir;
  const ProcessResult l = Launch({CliPath()}, {"--bus", "sim:seed=4", "measure", "--form5", "-o", dir / "sim.s2p"});
  const ProcessResult w = Launch(WineCli(), {"--bus", bus, "measure", "--form5", "-o", dir / "wine.s2p"});
  ASSERT_EQ(l.exitStatus, 0) << l.err;
  EXPECT_EQ(w.exitStatus, 0) << w.err;
  EXPECT_EQ(Undated(ReadWholeFile(dir / "wine.s2p")), Undated(ReadWholeFile(dir / "sim.s2p")));
}

INSTANTIATE_TEST_SUITE_P(Links, PrologixFromWineTest, ::testing::Values(Link::kTcp, Link::kSerial),
                         [](const auto& info) { return info.param == Link::kTcp ? "Tcp" : "Serial"; });

// Ctrl-C: wine turns the SIGINT into the console's CTRL_C_EVENT. The read
// waiting in Winsock is woken, the analyzer goes back to local, no file.
TEST(WineTest, CtrlCStopsAMeasurementWithTheAnalyzerBackToLocalAndNoFile) {
  adapter::SimProcess sim;
  const Result<void> started = sim.Start({"--tcp", "127.0.0.1:0", "--options", "timeout=OUTPDATA"});
  ASSERT_TRUE(started) << Why(started);
  ExpectSignalStopsTheMeasurement("prologix-tcp:" + sim.endpoint(), SIGINT, WineCli());
}

TEST(WineTest, QuorlinSimExeServesTcpAndSaysWhatItLacks) {
  adapter::SimProcess sim;
  const Result<void> started = sim.Start({"--tcp", "127.0.0.1:0", "--options", "seed=5"}, WineSim());
  ASSERT_TRUE(started) << Why(started);
  ExpectSameSettingsAsSimBus("prologix-tcp:" + sim.endpoint(), 5);
  sim.Stop();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--pty"}, {"--vxi11", "127.0.0.1:0"}}) {
    const ProcessResult r = Launch(WineSim(), args);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.err.find(args[0] + ": not in this build"), std::string::npos) << r.err;
  }
  const ProcessResult help = Launch(WineSim(), {"--help"});
  EXPECT_NE(help.out.find("a pseudo-terminal has no Windows form"), std::string::npos) << help.out;
}

struct FaultRow {
  const char* name;
  std::function<std::string(const ScratchDir&)> arrange;  // the -o path
  std::string before;                                       // its text, "" for none
};

void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

class FileFaultFromWineTest : public ::testing::TestWithParam<FaultRow> {};

// Refused before anything is measured, with the reason, and nothing changed.
TEST_P(FileFaultFromWineTest, RefusedBeforeMeasuringAndKeptAsItWas) {
  const ScratchDir dir;
  const std::string path = GetParam().arrange(dir);
  const ProcessResult r = Launch(WineCli(), {"--bus", "sim", "--trace", "measure", "-o", path});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(Lf(r.err).find("error opening file: " + path + ": "), std::string::npos) << r.err;
  EXPECT_EQ(Lf(r.err).find("OUTPDATA"), std::string::npos) << "measured before refusing";
  if (!GetParam().before.empty()) {
    EXPECT_EQ(ReadWholeFile(path), GetParam().before);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a file was left";
}

const FaultRow kFaultRows[] = {
    // Wine shows a file without write permission as read-only, root's or not.
    {"ReadOnlyFile",
     [](const ScratchDir& d) {
       const std::string path = d.Write("kept.s2p", "old\r\n");
       chmod(path.c_str(), 0444);
       return path;
     },
     "old\r\n"},
    {"Folder",
     [](const ScratchDir& d) {
       fs::create_directory(d / "folder.s2p");
       return d / "folder.s2p";
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, FileFaultFromWineTest, ::testing::ValuesIn(kFaultRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Names beyond the ANSI code page reach the file system and come back in
// messages as they were given.
TEST(WineTest, Utf8NamesArriveAndComeBack) {
  const ScratchDir dir;
  const std::string name = "Meßung µ 測定.s2p";
  const ProcessResult r = Launch(WineCli(), {"--bus", "sim", "measure", "-o", name}, dir.path());
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(Lf(r.out), "wrote " + name + " (201 points)\n");
  ASSERT_TRUE(fs::exists(dir / name)) << "the file is not under its UTF-8 name";
  const ProcessResult info = Launch(WineCli(), {"info", name}, dir.path());
  EXPECT_EQ(info.exitStatus, 0) << info.err;
  EXPECT_NE(Lf(info.out).find(name), std::string::npos) << info.out;
}

// Output that never arrived fails the command with the system's reason (a
// C runtime errno read as a Win32 code would name another fault). Wine words
// ERROR_DISK_FULL so.
TEST(WineTest, OutputThatCannotBeWrittenFailsWithTheSystemsReason) {
  const std::vector<std::string> commands[] = {{"--bus", "sim", "settings"}, {"--bus", "sim", "settings", "--json"}};
  for (const std::vector<std::string>& args : commands) {
    std::vector<std::string> program = WineCli();
    program.insert(program.end(), args.begin(), args.end());
    const ProcessResult r = RunProcess(program, {}, {}, [] {
      const int fd = open("/dev/full", O_WRONLY);
      if (fd >= 0) dup2(fd, STDOUT_FILENO);
    });
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_TRUE(Lf(r.err).ends_with("error writing output: Disk full\n")) << r.err;
  }
}

TEST(WineTest, WhatThisBuildLacksIsAUsageError) {
  const ScratchDir dir;
  const std::string s2p = dir.Write("a.s2p", "# GHz S MA R 50\r\n1 0 0 1 0 1 0 0 0\r\n");
  const struct {
    std::vector<std::string> args;
    std::string says;
  } rows[] = {
      {{"--bus", "vxi11:192.0.2.1", "settings"}, "vxi11: not in this build"},
      {{"plot", s2p, "-o", dir / "a.png"}, "this build draws no plots: plot is not available"},
      {{"--bus", "sim", "measure", "-o", dir / "b.s2p", "--plot", dir / "b.png"},
       "this build draws no plots: --plot is not available"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.says);
    const ProcessResult r = Launch(WineCli(), row.args);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.err.find("quorlin-cli: " + row.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace quorlin::test
