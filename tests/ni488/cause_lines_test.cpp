// What quorlin-cli prints on stderr for each way the bus can fail: the fixed
// message first and unchanged, then the cause indented on the next line.

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpib/ni488/library_loader.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

// First stderr line expected in the rows where init cannot get a device handle.
constexpr const char* kOpenFailed = "GPIBERROR_initialize (getting device handle)";

// A local TCP port that refuses connections: bound, never listening.
class RefusingPort {
 public:
  // With sin_port left at zero, bind picks a free port and getsockname reads back which one. If
  // either call fails, port_ stays 0, which the test asserts against before using it.
  RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  // The descriptor stays open for the object's lifetime, which keeps the port reserved, so no
  // other program can take it and start accepting connections.
  ~RefusingPort() { close(fd_); }
  // A copy would close the same descriptor a second time.
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// Tries the default names on this machine and releases the handle at once, so that the probe keeps
// no reference to the library.
bool SomeDefaultLibraryLoads() {
  for (const std::string& name : gpib::ni488::DefaultNames())
    if (void* h = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
      dlclose(h);
      return true;
    }
  return false;
}

// One run of the program, with the complete stderr it must produce.
struct CauseRow {
  std::string situation;
  std::vector<std::string> args;  // after quorlin-cli
  std::vector<std::string> env;
  std::vector<std::string> err;   // a line ending in '*' is matched up to it
};

// The sizes are asserted first because the loop indexes both vectors. ASSERT_EQ returns from this
// function only, so the caller still goes on to its next row.
void ExpectLines(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
  ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::string& e = expected[i];
    // The empty check guards back(), which is undefined on an empty string. For "
    // nosuch.invalid:1234: *" the first 23 characters are compared and the rest of the line is
    // free.
    if (!e.empty() && e.back() == '*')
      EXPECT_EQ(got[i].substr(0, e.size() - 1), e.substr(0, e.size() - 1)) << got[i];
    else
      EXPECT_EQ(got[i], e);
  }
}

TEST(CauseLines, EachBusFailureNamesItsCauseUnderTheFixedMessage) {
  const quorlin::test::ScratchDir scratch;
  const std::string missingLibrary = scratch / "lib/libgpib.so.0";
  const std::string missingTty = scratch / "ttyUSB9";
  // It must live until the last row has run, since the rows rely on its port still refusing.
  const RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string refused = "127.0.0.1:" + std::to_string(refusing.port());

  std::vector<CauseRow> rows{
      {"a library file that is not there",
       {"--bus", "ni488:" + missingLibrary, "init"},
       {},
       {kOpenFailed, "  " + missingLibrary + ": cannot open shared object file: No such file or directory"}},
      {"a library without status",
       {"--bus", std::string("ni488:") + FAKE_NOSTATUS, "init"},
       {},
       {kOpenFailed, std::string("  ") + FAKE_NOSTATUS +
                         ": lacks the status (ThreadIbsta, user_ibsta or ibsta): not an NI-488.2-compatible library"}},
      {"another library's ibdev failing: no linux-gpib advice",
       {"--bus", std::string("ni488:") + FAKE_GPIB32, "init"},
       {"FAKE_GPIB_IBDEV_ERRNO=13"},
       {kOpenFailed, std::string("  ") + FAKE_GPIB32 + ": ibdev failed with EDVR: Permission denied"}},
      {"a serial adapter that is not plugged in",
       {"--bus", "prologix:" + missingTty + ",reset_wait_ms=0", "init"},
       {},
       {kOpenFailed, "  " + missingTty + ": No such file or directory"}},
      {"a TCP adapter port that refuses",
       {"--bus", "prologix-tcp:" + refused, "init"},
       {},
       {kOpenFailed, "  " + refused + ": Connection refused"}},
      // The resolver's words depend on the network the test runs in.
      {"an adapter host name that does not resolve",
       {"--bus", "prologix-tcp:nosuch.invalid", "init"},
       {},
       {kOpenFailed, "  nosuch.invalid:1234: *"}},
      {"a query with no answer",
       {"--bus", "sim:timeout=IDN?", "settings"},
       {},
       {"error in VNA getconfig (IDN)", "  no answer within 30 s from address 16"}},
      {"a query with no answer under a shorter timeout",
       {"--bus", "sim:timeout=IDN?", "--timeout", "3", "settings"},
       {},
       {"error in VNA getconfig (IDN)", "  no answer within 3 s from address 16"}},
      {"nothing at the address",
       {"--bus", "sim:nolistener", "init"},
       {},
       {"GPIBERROR_debu_on", "  nothing listens at address 16"}},
      {"a short FORM5 trace",
       {"--bus", "sim:short=OUTPDATA", "measure", "--form5", "-o", scratch / "m.s2p"},
       {},
       {"error in read sparam from channel", "  S11: trace of 804 bytes, expected 1612 (FORM5, 201 points)",
        "error reading all four sparams", "  S11: trace of 804 bytes, expected 1612 (FORM5, 201 points)",
        "measurement failed: no file written"}},
      {"a reply without a number",
       {"--bus", "sim:garbage=SWET?", "settings"},
       {},
       {"error in VNA getconfig sweeptime", "  reply held no number: '#?\\x7f garbage, no number'"}},
      {"a reply with no finite number",
       {"--bus", "sim:nan=SPAN?", "settings"},
       {},
       {"error in VNA getconfig span", "  reply held no finite number: 'NaN'"}},
      {"scan without a library",
       {"--bus", "ni488:" + missingLibrary, "scan"},
       {},
       {"cannot scan: the bus could not be opened",
        "  " + missingLibrary + ": cannot open shared object file: No such file or directory"}},
      {"scan through a refusing adapter",
       {"--bus", "prologix-tcp:" + refused, "scan"},
       {},
       {"cannot scan: the bus could not be opened", "  " + refused + ": Connection refused"}},
  };
  // Where one of the default names does load, plain "ni488" would open that library and this
  // message could not appear, so the row is added only on machines without one.
  if (!SomeDefaultLibraryLoads())
    rows.push_back({"no GPIB library at all",
                    {"--bus", "ni488", "init"},
                    {},
                    {kOpenFailed,
                     "  no GPIB library found (tried libgpib.so.0, libni4882.so, libgpibapi.so.2, libgpibapi.so); "
                     "install linux-gpib or NI-488.2, or use a Prologix adapter (--bus prologix:...)"}});

  for (const CauseRow& row : rows) {
    // Names the row in every failure reported inside this pass, including those raised in
    // ExpectLines.
    SCOPED_TRACE(row.situation);
    std::vector<std::string> argv = row.args;
    // The program path goes in front of a copy, so row.args still holds only the arguments when
    // its last one is checked below.
    argv.insert(argv.begin(), CliPath());
    const ProcessResult r = RunProcess(argv, row.env);
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    ExpectLines(SplitLines(r.err), row.err);
    // A scan that could not open its bus must leave stdout empty, so that a script reading it does
    // not take an error for a result.
    if (row.args.back() == "scan") {
      EXPECT_EQ(r.out, "");
    }
  }
}

}  // namespace
}  // namespace quorlin::test
