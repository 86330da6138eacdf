// The command line against limited, full, odd and refusing destinations:
// every row gives the messages, the exit status and what the folder holds
// afterwards, so a half-written, temporary or replaced file shows.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/isolated_child.h"
#include "support/private_fonts.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {


// The mark of a file that existed before the program ran. CheckEntry compares it byte for byte, so
// a truncated or rewritten file shows.
constexpr const char* kOld = "old contents\r\n";
// Three points of all four parameters in magnitude and angle. ConvertToStandardOutput spells out
// their conversion, for instance 0.5 at 10 degrees becomes 0.492 and 0.0868, so a change here
// needs new numbers there. FullDisk also needs the text to fit in one memory page.
constexpr const char* kPlotInput =
    "! bench 3\n"
    "# GHz S MA R 50\n"
    "0.9 0.5 10 0.3 -20 0.03 -20 0.5 10\n"
    "1.0 0.05 0 0.99 -90 0.099 -90 0.05 0\n"
    "1.1 0.5 -10 0.3 -160 0.03 -160 0.5 -10\n";

// What one entry of the folder must be afterwards.
enum class Kept {
  kOld,        // kOld, byte for byte
  kPlotInput,  // kPlotInput, byte for byte
  kMeasured,   // a complete measurement of the simulated analyzer
  kLink,       // a symbolic link, left a link
  kFolder,
};

// Accounts for exactly one item in the folder. Several files of one pattern need the entry
// repeated, once for each file.
struct Entry {
  std::string name;  // a trailing '*' matches any rest
  Kept kept;
};

// Everything in the row happens under DIR, which stands for the row's folder
// in arguments and messages; prepare may mount a file system over it first.
struct Scene {
  // The fonts, the ext2 image and the absent cache folder lie here, where CheckFolder does not see
  // them.
  std::string root;  // the scratch folder, for files that must stay outside DIR
  std::string dir;
};

// A row runs in this order: prepare sets up the folder, beforeExec adjusts the program's own
// process, the program runs with args, and then the remaining members are compared with what it
// left. The rows rely on err being complete: an empty list demands a silent stderr.
struct FaultRow {
  const char* name;
  std::function<std::string(const Scene&)> prepare;  // "" or "SKIP: why"
  std::vector<std::string> args;                     // after quorlin-cli
  std::function<void()> beforeExec;                  // limits and ids of the program
  int exitStatus;
  std::vector<std::string> err;  // stderr, line by line
  const char* out;               // stdout; nullptr: a complete measurement
  std::vector<Entry> entries;    // the whole folder afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its output
// instead of the bytes of the struct.
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

std::string Replaced(std::string text, const std::string& dir) {
  // The search resumes behind the inserted path. A folder whose own path contains DIR would
  // otherwise be expanded again without end.
  for (std::size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at + dir.size()))
    text.replace(at, 3, dir);
  return text;
}

std::string CheckMeasured(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text, "\r\n");
  // Seven lines precede the data, the option line last among them, and the simulated sweep has 201
  // points: 208 lines in all. The count is tested first, so lines[6] exists when it is read.
  if (lines.size() != 7 + 201 || lines[6] != "# GHz s ma r 50") return "not a complete measurement";
  return "";
}

// Gives "" when the file at path is as required and otherwise a short reason, which CheckFolder
// puts behind the file's name.
std::string CheckEntry(const std::string& path, Kept kept) {
  switch (kept) {
    case Kept::kOld: return ReadWholeFile(path) == kOld ? "" : "the old file changed";
    case Kept::kPlotInput: return ReadWholeFile(path) == kPlotInput ? "" : "the input changed";
    case Kept::kMeasured: return CheckMeasured(ReadWholeFile(path));
    // is_symlink looks at the link itself and does not follow it, so a regular file put in the
    // link's place is noticed.
    case Kept::kLink: return std::filesystem::is_symlink(path) ? "" : "the link was replaced";
    case Kept::kFolder: return std::filesystem::is_directory(path) ? "" : "not a folder";
  }
  return "";
}

bool NameMatches(const std::string& pattern, const std::string& name) {
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test. The dot is literal: "full.*" accepts "full.png" but not "fullsize.png".
  if (!pattern.empty() && pattern.back() == '*') return name.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  return name == pattern;
}

// Each entry in the folder must match one expected entry that holds for it.
std::string CheckFolder(const std::string& dir, std::vector<Entry> expected) {
  for (const std::string& name : Entries(dir)) {
    std::string why = "unexpected";
    auto match = expected.end();
    for (auto e = expected.begin(); e != expected.end() && match == expected.end(); ++e) {
      if (!NameMatches(e->name, name)) continue;
      // A file that fails one entry goes on to the next of the same pattern. A new QVX_S2P_ file,
      // for example, fails the three kOld entries and then meets a kMeasured one. If none holds,
      // the last reason is the one reported.
      why = CheckEntry(dir + "/" + name, e->kept);
      if (why.empty()) match = e;
    }
    if (match == expected.end()) return name + ": " + why;
    // Each entry is used up by its match, so a surplus file finds none left, and whatever remains
    // after the loop is a file that should be there and is not.
    expected.erase(match);
  }
  if (!expected.empty()) return "missing: " + expected.front().name;
  return "";
}

// Returns "" for a row that holds, the text of prepare if that ended the row early, or every
// mismatch found, joined into one string. It returns text instead of using assertions because it
// runs in a child process, and the parent judges the result.
std::string RunRow(const FaultRow& row, const Scene& scene, const PrivateFonts& fonts) {
  if (row.prepare) {
    if (std::string prepared = row.prepare(scene); !prepared.empty()) return prepared;
  }
  std::vector<std::string> argv{CliPath()};
  // An argument that is exactly CLI becomes the program's path. In the shell row it follows the -c
  // script, so the script sees it as $0.
  for (const std::string& arg : row.args) argv.push_back(arg == "CLI" ? CliPath() : Replaced(arg, scene.dir));
  // A shell row brings its own program, so the path placed first for the other rows has to go.
  if (row.args.front() == "/bin/sh") argv.erase(argv.begin());
  // The program works in the row's folder, which is where the files with default names are
  // expected.
  const ProcessResult r =
      RunProcess(argv, {"QT_QPA_PLATFORM=offscreen", fonts.Environment()}, scene.dir, row.beforeExec);
  std::string failures;
  if (r.exitStatus != row.exitStatus)
    failures += "exit status " + std::to_string(r.exitStatus) + "; ";
  std::vector<std::string> err;
  for (const std::string& line : row.err) err.push_back(Replaced(line, scene.dir));
  if (SplitLines(r.err) != err) failures += "stderr [" + r.err + "]; ";
  if (row.out == nullptr) {
    if (std::string why = CheckMeasured(r.out); !why.empty()) failures += "stdout: " + why + "; ";
  } else if (r.out != Replaced(row.out, scene.dir)) {
    failures += "stdout [" + r.out + "]; ";
  }
  if (std::string why = CheckFolder(scene.dir, row.entries); !why.empty()) failures += why;
  return failures;
}

class FileFaultTest : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FileFaultTest, ReportsAndLeavesTheFilesAsTheRowSays) {
  const ScratchDir scratch;
  const Scene scene{scratch.path(), scratch / "work"};
  // The folder is a level below the scratch folder, so the helpers' own files do not count as
  // leftovers of the program.
  std::filesystem::create_directory(scene.dir);
  // Drawing under a size limit must not depend on the machine's font caches.
  const PrivateFonts fonts(scratch / "fonts");
  ASSERT_EQ(fonts.error(), "");
  // Mounts, environment changes and the mount namespace made by prepare belong to the child and
  // end with it, so one row cannot disturb the next.
  const std::string result = RunInChild([&] { return RunRow(GetParam(), scene, fonts); });
  // This must come before the comparison, since a skipped row also returns a text that is not
  // empty.
  QUORLIN_REPORT_SKIP(result);
  EXPECT_EQ(result, "");
}

// Preparations, each "" or "SKIP: why".
std::string Nothing(const Scene&) { return ""; }

std::string OldFile(const Scene& s) {
  WriteWholeFileForTest(s.dir + "/old.s2p", kOld);
  return "";
}

std::string PlotInput(const Scene& s) {
  WriteWholeFileForTest(s.dir + "/in.s2p", kPlotInput);
  return "";
}

std::string FullDisk(const Scene& s) {
  // Entering the namespace comes before mounting, so the small file system stays out of the rest
  // of the machine's view. The files are written after the mount, which would hide them otherwise.
  // With pages of 4 KiB, 16k is four pages, one for each of the four files.
  if (std::string entered = EnterMountNamespace(); !entered.empty()) return entered;
  // The input and the three old pictures fill its four pages.
  if (std::string mounted = MountTmpfs(s.dir, "16k"); !mounted.empty()) return mounted;
  WriteWholeFileForTest(s.dir + "/in.s2p", kPlotInput);
  for (const char* old : {"/old.png", "/old.svg", "/old.pdf"}) WriteWholeFileForTest(s.dir + old, kOld);
  return "";
}

std::string DevFull(const Scene& s) {
  WriteWholeFileForTest(s.dir + "/in.s2p", kPlotInput);
  // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the error appears at the
  // writing stage. The links must still be links afterwards.
  for (const char* link : {"/full.png", "/full.svg", "/full.pdf"})
    if (symlink("/dev/full", (s.dir + link).c_str()) != 0) return std::string("symlink: ") + std::strerror(errno);
  return "";
}

// As on a fresh machine, or while fc-cache rebuilds them: no font caches,
// neither the system's nor the user's.
std::string NoFontCaches(const Scene& s) {
  if (std::string entered = EnterMountNamespace(); !entered.empty()) return entered;
  // A mount needs an existing folder to cover, and a machine without this one has no system cache
  // to hide.
  if (std::filesystem::is_directory("/var/cache/fontconfig"))
    if (std::string mounted = MountTmpfs("/var/cache/fontconfig", "1m"); !mounted.empty()) return mounted;
  // The folder named here is never created by this preparation. The variable is set in the row's
  // child process, so it does not reach other rows.
  setenv("XDG_CACHE_HOME", (s.root + "/no-cache").c_str(), 1);
  return DevFull(s);
}

// ext2 cannot reserve space, so a file that can only be rewritten in place is not touched.
std::string NoFallocate(const Scene& s) {
  if (std::string entered = EnterMountNamespace(); !entered.empty()) return entered;
  if (std::string mounted = MountExt2Image(s.root + "/ext2.img", s.dir); !mounted.empty()) return mounted;
  std::filesystem::create_directory(s.dir + "/ro");
  // The empty file gives the bind mount a target before the folder becomes read-only. The contents
  // to protect are in backing.s2p, which is the file the row examines.
  WriteWholeFileForTest(s.dir + "/ro/kept.s2p", "");
  WriteWholeFileForTest(s.dir + "/backing.s2p", kOld);
  return BindReadOnlyFolderWithWritableFile(s.dir + "/ro", s.dir + "/ro/kept.s2p", s.dir + "/backing.s2p");
}

// The default names of this second and the next two, already taken.
std::string TakenDefaultNames(const Scene& s) {
  const std::time_t now = std::time(nullptr);
  // Default names are resolved to the second, so three names keep the program running into taken
  // ones even if it starts a little late. The row then starts five programs at once, and each must
  // end up with a file of its own.
  for (std::time_t t = now; t < now + 3; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    // The leading slash joins the name to the folder. The result has 28 characters, well within
    // the buffer.
    std::strftime(name, sizeof name, "/QVX_S2P_%m%d%Y_%H%M%S.s2p", &local);
    WriteWholeFileForTest(s.dir + name, kOld);
  }
  return "";
}

std::string WriteProtected(const Scene& s) {
  const std::string path = s.dir + "/old.s2p";
  WriteWholeFileForTest(path, kOld);
  // Root may write in spite of the mode bits, so the row also needs WithoutRootsPrivileges to meet
  // the refusal.
  return chmod(path.c_str(), 0444) == 0 ? "" : "chmod failed";
}

std::string SameFileTwice(const Scene& s) {
  WriteWholeFileForTest(s.dir + "/m.s2p", kOld);
  // The link's target is relative and resolves in the link's own folder. The two output paths thus
  // differ as text but lead to one file.
  return symlink("m.s2p", (s.dir + "/m.png").c_str()) == 0 ? "" : "symlink failed";
}

// In the program's process.
void SizeLimit() {
  // The limit applies to each file by itself and survives exec. Going over it also raises SIGXFSZ,
  // which ends a process by default, so the expected "File too large" with status 1 requires the
  // program to outlive that signal.
  const rlimit limit{8192, 8192};
  setrlimit(RLIMIT_FSIZE, &limit);
}

void StdoutWithoutReader() {
  int fds[2];
  // No row expects status 120, so a failed setup cannot pass for a result of the program.
  if (pipe(fds) != 0) _exit(120);
  // With the last read end closed, a write to the pipe fails with EPIPE and raises SIGPIPE. The
  // row expects the error message, so the signal must not end the program first.
  close(fds[0]);
  dup2(fds[1], STDOUT_FILENO);
}

std::vector<FaultRow> Rows() {
  std::vector<FaultRow> rows = {
      {"SizeLimitNewFile", Nothing, {"--bus", "sim", "measure", "-o", "DIR/new.s2p"}, SizeLimit, 1,
       {"error writing file: File too large"}, "", {}},
      {"SizeLimitOldFile", OldFile, {"--bus", "sim", "measure", "-o", "DIR/old.s2p"}, SizeLimit, 1,
       {"error writing file: File too large"}, "", {{"old.s2p", Kept::kOld}}},
      {"ReaderClosedEarly", Nothing, {"--bus", "sim", "measure", "-o", "-"}, StdoutWithoutReader, 1,
       {"error writing file: Broken pipe"}, "", {}},
      {"NoFallocateInPlace", NoFallocate, {"--bus", "sim", "measure", "-o", "DIR/ro/kept.s2p"}, {}, 1,
       {"error writing file: Operation not supported"}, "",
       {{"backing.s2p", Kept::kOld}, {"ro", Kept::kFolder}, {"lost+found", Kept::kFolder}}},
      {"TakenDefaultNames", TakenDefaultNames,
       {"/bin/sh", "-c", "for i in 1 2 3 4 5; do \"$0\" --bus sim measure >/dev/null & done; wait", "CLI"}, {}, 0,
       {}, "",
       {{"QVX_S2P_*", Kept::kOld}, {"QVX_S2P_*", Kept::kOld}, {"QVX_S2P_*", Kept::kOld},
        {"QVX_S2P_*", Kept::kMeasured}, {"QVX_S2P_*", Kept::kMeasured}, {"QVX_S2P_*", Kept::kMeasured},
        {"QVX_S2P_*", Kept::kMeasured}, {"QVX_S2P_*", Kept::kMeasured}}},
      {"WriteProtected", WriteProtected, {"--bus", "sim", "measure", "-o", "DIR/old.s2p"}, WithoutRootsPrivileges, 1,
       {"error opening file: DIR/old.s2p: Permission denied"}, "", {{"old.s2p", Kept::kOld}}},
      {"StandardOutput", Nothing, {"--bus", "sim", "measure", "-o", "-"}, {}, 0, {"wrote - (201 points)"}, nullptr,
       {}},
      {"DevStdoutIntoAPipe", Nothing, {"--bus", "sim", "measure", "-o", "/dev/stdout"}, {}, 0,
       {"wrote /dev/stdout (201 points)"}, nullptr, {}},
      // Standard output carries the file alone.
      {"ConvertToStandardOutput", PlotInput, {"convert", "DIR/in.s2p", "-o", "-", "--format", "ri", "--digits", "3"},
       {}, 0, {"wrote - (3 points)"},
       "! bench 3\r\n# GHz s ri r 50\r\n"
       "0.9\t0.492\t0.0868\t0.282\t-0.103\t0.0282\t-0.0103\t0.492\t0.0868\t\r\n"
       "1\t0.05\t0\t0\t-0.99\t0\t-0.099\t0.05\t0\t\r\n"
       "1.1\t0.492\t-0.0868\t-0.282\t-0.103\t-0.0282\t-0.0103\t0.492\t-0.0868\t\r\n",
       {{"in.s2p", Kept::kPlotInput}}},
      // No bus call is traced: the path is refused first.
      {"MissingFolder", Nothing, {"--bus", "sim", "--trace", "measure", "-o", "DIR/missing/x.s2p"}, {}, 1,
       {"error opening file: DIR/missing/x.s2p: No such file or directory"}, "", {}},
  };
#ifdef QUORLIN_HAVE_PLOT
  // The same four files, unchanged, for each picture format: a failed drawing may neither damage
  // the old picture nor leave a temporary file.
  const std::vector<Entry> kFullDiskAsBefore = {
      {"in.s2p", Kept::kPlotInput}, {"old.png", Kept::kOld}, {"old.svg", Kept::kOld}, {"old.pdf", Kept::kOld}};
  const std::vector<Entry> kDevFullAsBefore = {
      {"in.s2p", Kept::kPlotInput}, {"full.*", Kept::kLink}, {"full.*", Kept::kLink}, {"full.*", Kept::kLink}};
  const std::vector<FaultRow> pictures = {
      {"SamePathThroughALink", SameFileTwice,
       {"--bus", "sim", "--trace", "measure", "-o", "DIR/m.s2p", "--plot", "DIR/m.png"}, {}, 2,
       {"quorlin-cli: the picture would overwrite the Touchstone file: DIR/m.png", "Try 'quorlin-cli --help'."}, "",
       {{"m.s2p", Kept::kOld}, {"m.png", Kept::kLink}}},
      {"FullDiskPng", FullDisk, {"plot", "DIR/in.s2p", "-o", "DIR/old.png"}, {}, 1,
       {"quorlin-cli: cannot write DIR/old.png: No space left on device"}, "",
       kFullDiskAsBefore},
      {"FullDiskSvg", FullDisk, {"plot", "DIR/in.s2p", "-o", "DIR/old.svg"}, {}, 1,
       {"quorlin-cli: cannot write DIR/old.svg: No space left on device"}, "",
       kFullDiskAsBefore},
      {"FullDiskPdf", FullDisk, {"plot", "DIR/in.s2p", "-o", "DIR/old.pdf"}, {}, 1,
       {"quorlin-cli: cannot write DIR/old.pdf: No space left on device"}, "",
       kFullDiskAsBefore},
      {"DevFullPng", DevFull, {"plot", "DIR/in.s2p", "-o", "DIR/full.png"}, {}, 1,
       {"quorlin-cli: cannot write DIR/full.png: No space left on device"}, "",
       kDevFullAsBefore},
      {"DevFullSvg", DevFull, {"plot", "DIR/in.s2p", "-o", "DIR/full.svg"}, {}, 1,
       {"quorlin-cli: cannot write DIR/full.svg: No space left on device"}, "",
       kDevFullAsBefore},
      {"DevFullPdf", DevFull, {"plot", "DIR/in.s2p", "-o", "DIR/full.pdf"}, {}, 1,
       {"quorlin-cli: cannot write DIR/full.pdf: No space left on device"}, "",
       kDevFullAsBefore},
      // "drew" only for a picture that was written.
      {"MeasureDrawingOnDevFull", DevFull, {"--bus", "sim", "measure", "-o", "DIR/m.s2p", "--plot", "DIR/full.svg"},
       {}, 1, {"cannot write DIR/full.svg: No space left on device"}, "wrote DIR/m.s2p (201 points)\n",
       {{"in.s2p", Kept::kPlotInput}, {"m.s2p", Kept::kMeasured}, {"full.*", Kept::kLink}, {"full.*", Kept::kLink},
        {"full.*", Kept::kLink}}},
      {"PictureUnderASizeLimit", DevFull, {"plot", "DIR/in.s2p", "-o", "DIR/p.png"}, SizeLimit, 1,
       {"quorlin-cli: cannot write DIR/p.png: File too large"}, "",
       kDevFullAsBefore},
      {"PictureUnderASizeLimitWithoutFontCaches", NoFontCaches, {"plot", "DIR/in.s2p", "-o", "DIR/p.png"}, SizeLimit,
       1, {"quorlin-cli: cannot write DIR/p.png: File too large"}, "", kDevFullAsBefore},
  };
  // The picture rows join the table in builds with QUORLIN_HAVE_PLOT; the others run in any build.
  rows.insert(rows.end(), pictures.begin(), pictures.end());
#endif
  return rows;
}

// The row's name becomes part of the test's name, so it must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Faults, FileFaultTest, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlin::test
