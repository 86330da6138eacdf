// linux-gpib's ibdev failing, through the stand-in library reaching its
// board as linux-gpib does (FAKE_GPIB_OPENS_BOARD), on configuration files
// and a /dev of the test's own in a private mount namespace: the cause line
// names what is wrong, never the errno the library left.

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gpib/ni488/linux_gpib_checks.h"
#include "support/isolated_child.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

constexpr const char* kOpenFailed = "GPIBERROR_initialize (getting device handle)";
constexpr const char* kBoard0 = "interface {\n  minor = 0\n  board_type = \"ni_usb_b\"\n  name = \"gpib0\"\n}\n";
// A character major set aside for local use, so no driver stands behind it.
constexpr unsigned kUnusedMajor = 60;

std::string Skip(const std::string& what) { return "SKIP: " + what + ": " + std::strerror(errno); }

enum class Config {
  kDefault,     // IB_CONFIG unset: /etc/gpib.conf as the machine has it (none) or, if it has one, empty
  kMissing,     // IB_CONFIG names a file that is not there
  kUnreadable,  // ... one the user may not read
  kOtherBoard,  // ... one that describes board 1 only
  kBoard0,      // ... one that describes board 0
};

enum class Node { kMissing, kNoDriver, kClosed, kWorking };

struct CauseRow {
  const char* name;
  Config config;
  Node node;
  std::vector<std::string> env;
  int exitStatus;
  // After "LIB: ibdev failed with "; <CONF> is the configuration file's path, <GROUP> the node's group.
  std::string cause;
};

void PrintTo(const CauseRow& row, std::ostream* os) { *os << row.name; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The name of a file's group, as the cause line should give it.
std::string GroupOf(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return "?";
  const group* g = getgrgid(st.st_gid);
  return g != nullptr ? g->gr_name : std::to_string(st.st_gid);
}

// A /dev holding the real null (the program's stdin) and the row's gpib0,
// mounted over /dev in the namespace entered before.
std::string MountDevice(const std::string& dir, Node node) {
  std::filesystem::create_directory(dir);
  const std::string null = dir + "/null";
  const std::string gpib0 = dir + "/gpib0";
  WriteWholeFileForTest(null, "");
  if (mount("/dev/null", null.c_str(), nullptr, MS_BIND, nullptr) != 0) return Skip("cannot bind /dev/null");
  switch (node) {
    case Node::kMissing:
      break;
    case Node::kNoDriver:
      if (mknod(gpib0.c_str(), S_IFCHR | 0666, makedev(kUnusedMajor, 0)) != 0) return Skip("cannot make a device node");
      break;
    case Node::kClosed: {
      // Read and write for its group only (dialout where root may give it
      // that): not even the owner may open it.
      WriteWholeFileForTest(gpib0, "");
      const group* dialout = geteuid() == 0 ? getgrnam("dialout") : nullptr;
      if (dialout != nullptr && chown(gpib0.c_str(), static_cast<uid_t>(-1), dialout->gr_gid) != 0)
        return Skip("cannot give the node a group");
      if (chmod(gpib0.c_str(), 0060) != 0) return Skip("cannot set the node's mode");
      break;
    }
    case Node::kWorking:
      WriteWholeFileForTest(gpib0, "");
      if (mount("/dev/null", gpib0.c_str(), nullptr, MS_BIND, nullptr) != 0) return Skip("cannot bind /dev/null");
      break;
  }
  if (mount(dir.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0) return Skip("cannot mount over /dev");
  return "";
}

// The configuration the row asks for; its path in path ("" for the default).
std::string PrepareConfig(const std::string& dir, Config config, std::string& path) {
  path = dir + "/gpib.conf";
  switch (config) {
    case Config::kDefault:
      path = std::string(gpib::ni488::kLinuxGpibDefaultConfig);
      // A machine with linux-gpib has its own: an empty one stands in for it here.
      if (std::filesystem::exists(path)) {
        WriteWholeFileForTest(dir + "/empty.conf", "");
        if (mount((dir + "/empty.conf").c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
          return Skip("cannot cover " + path);
      }
      return "";
    case Config::kMissing:
      return "";
    case Config::kUnreadable:
      WriteWholeFileForTest(path, kBoard0);
      return chmod(path.c_str(), 0) == 0 ? "" : Skip("chmod");
    case Config::kOtherBoard:
      WriteWholeFileForTest(path, "interface {\n  minor = 1\n  name = \"gpib1\"\n}\n");
      return "";
    case Config::kBoard0:
      WriteWholeFileForTest(path, kBoard0);
      return "";
  }
  return "";
}

class LinuxGpibCauseTest : public ::testing::TestWithParam<CauseRow> {};

TEST_P(LinuxGpibCauseTest, TheCauseLineSaysWhatIsWrong) {
  const CauseRow& row = GetParam();
  const ScratchDir scratch;
  const std::string result = RunInChild([&]() -> std::string {
    if (std::string entered = EnterMountNamespace(); !entered.empty()) return entered;
    std::string config;
    if (std::string prepared = PrepareConfig(scratch.path(), row.config, config); !prepared.empty()) return prepared;
    if (std::string mounted = MountDevice(scratch / "dev", row.node); !mounted.empty()) return mounted;
    const std::string nodeGroup = GroupOf(scratch / "dev/gpib0");
    std::vector<std::string> env = row.env;
    env.push_back("FAKE_GPIB_OPENS_BOARD=1");
    env.push_back(row.config == Config::kDefault ? "IB_CONFIG" : "IB_CONFIG=" + config);
    const bool closed = row.config == Config::kUnreadable || row.node == Node::kClosed;
    const ProcessResult r = RunProcess({CliPath(), "--bus", std::string("ni488:") + FAKE_LINUX, "init"}, env, {},
                                       closed ? WithoutRootsPrivileges : std::function<void()>());
    std::string failures;
    if (r.exitStatus != row.exitStatus) failures += "exit status " + std::to_string(r.exitStatus) + "; ";
    std::vector<std::string> expected;
    if (row.exitStatus != 0) {
      std::string cause = Replaced(row.cause, "<CONF>", config);
      cause = Replaced(cause, "<GROUP>", nodeGroup);
      expected = {kOpenFailed, std::string("  ") + FAKE_LINUX + ": ibdev failed with " + cause};
    }
    if (SplitLines(r.err) != expected) failures += "stderr [" + r.err + "]";
    return failures;
  });
  QUORLIN_REPORT_SKIP(result);
  EXPECT_EQ(result, "");
}

const CauseRow kRows[] = {
    {"NoConfigurationFileUnderTheDefaultName", Config::kDefault, Node::kWorking, {}, 1,
     std::filesystem::exists(gpib::ni488::kLinuxGpibDefaultConfig)
         ? "EDVR: <CONF> describes no board 0 (an entry interface { minor = 0 ... })"
         : "EDVR: configuration file <CONF>: No such file or directory"},
    {"NoConfigurationFileWhereIbConfigPoints", Config::kMissing, Node::kWorking, {}, 1,
     "EDVR: configuration file <CONF> (from IB_CONFIG): No such file or directory"},
    {"AConfigurationFileTheUserMayNotRead", Config::kUnreadable, Node::kWorking, {}, 1,
     "EDVR: configuration file <CONF> (from IB_CONFIG): Permission denied"},
    {"AConfigurationWithoutBoard0", Config::kOtherBoard, Node::kWorking, {}, 1,
     "EDVR: <CONF> describes no board 0 (an entry interface { minor = 0 ... })"},
    {"NoDeviceNode", Config::kBoard0, Node::kMissing, {}, 1,
     "EDVR: /dev/gpib0 does not exist: is the kernel module loaded and gpib_config run?"},
    {"ANodeWithNoDriverBehindIt", Config::kBoard0, Node::kNoDriver, {}, 1, "EDVR: /dev/gpib0 has no driver behind it"},
    {"ANodeClosedToTheUser", Config::kBoard0, Node::kClosed, {}, 1,
     "EDVR: /dev/gpib0: Permission denied (group <GROUP>)"},
    {"EverythingInPlace", Config::kBoard0, Node::kWorking, {}, 0, ""},
    {"AConfigurationTheLibraryCannotParse", Config::kBoard0, Node::kWorking, {"FAKE_GPIB_IBDEV_ERROR=17"}, 1,
     "ECNF: configuration file error in <CONF> (the library names the line on stderr)"},
    // The library's own errno is kept when nothing looks wrong.
    {"AFailureTheChecksCannotExplain", Config::kBoard0, Node::kWorking, {"FAKE_GPIB_IBDEV_ERRNO=5"}, 1,
     "EDVR: Input/output error; the configuration file and /dev/gpib0 look right: has gpib_config run for board 0 "
     "since the kernel module was loaded, with the board_type of the board?"},
};

INSTANTIATE_TEST_SUITE_P(Causes, LinuxGpibCauseTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinuxGpibConfig, TheBoardsAreTheInterfaceEntriesMinors) {
  const struct {
    const char* name;
    std::string text;
    std::vector<int> boards;
  } cases[] = {
      {"one board", kBoard0, {0}},
      {"two boards, a device between", "interface { minor = 0 }\ndevice { minor = 7 name = \"x\" }\ninterface {\n"
                                       "  name = \"gpib1\" minor=1 pad = 0 }\n", {0, 1}},
      {"hexadecimal and octal as the library reads them", "interface { minor = 0x2 } interface { minor = 010 }",
       {2, 8}},
      {"commented out", "/* interface { minor = 0 } */ interface { minor = 3 }", {3}},
      {"in a string", "interface { name = \"minor = 0\" minor = 4 }", {4}},
      {"no interface", "device { minor = 0 }", {}},
      {"cut off", "interface { minor =", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gpib::ni488::LinuxGpibBoards(c.text), c.boards);
  }
}

}  // namespace
}  // namespace quorlin::test
