// A stand-in driver library with one simulated analyzer on board 0. Built in
// several flavours (see CMakeLists.txt) that differ in how they publish the
// status and which routines they export. Every call is logged so tests can
// check the exact arguments and their order.

#ifdef FAKE_LINUX_GPIB
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "simulator/sim_bus.h"

// GPIB-32.DLL's routines are __stdcall (the same as the default on x86-64).
#ifdef _WIN32
#define FAKE_VISIBLE __declspec(dllexport)
#define FAKE_CC __stdcall
#else
#define FAKE_VISIBLE __attribute__((visibility("default")))
#define FAKE_CC
#endif
#define FAKE_EXPORT extern "C" FAKE_VISIBLE

#ifdef FAKE_NI4882
using Status = unsigned long;
using Count = std::size_t;
using CountCell = unsigned long;
using StatusCell = unsigned long;
#else
using Status = int;
using Count = long;
using CountCell = long;
using StatusCell = int;
#endif

namespace {

struct State {
  std::unique_ptr<quorlin::sim::SimBus> bus = std::make_unique<quorlin::sim::SimBus>();
  std::string log;
  bool frozenCells = false;
#ifdef FAKE_POINTS
  State() { bus->analyzer().settings().points = FAKE_POINTS; }
#endif
};

State& TheState() {
  static State state;
  return state;
}

thread_local int t_sta = 0;
thread_local int t_err = 0;
thread_local long t_cnt = 0;

}  // namespace

extern "C" {
#ifdef FAKE_LINUX_CELLS
FAKE_VISIBLE StatusCell ibsta = 0;
FAKE_VISIBLE StatusCell iberr = 0;
FAKE_VISIBLE StatusCell ibcnt = 0;
FAKE_VISIBLE CountCell ibcntl = 0;
#endif
#ifdef FAKE_USER_CELLS
FAKE_VISIBLE int user_ibsta = 0;
FAKE_VISIBLE int user_iberr = 0;
FAKE_VISIBLE int user_ibcnt = 0;
FAKE_VISIBLE long user_ibcntl = 0;
#endif
}

namespace {

void Log(std::string entry) {
  TheState().log += entry;
  TheState().log += '\n';
}

std::string Args(std::initializer_list<long> values) {
  std::string text;
  for (long v : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(v);
  }
  return text;
}

Status Publish(const quorlin::gpib::BusStatus& s) {
  t_sta = s.ibsta;
  t_err = s.iberr;
  t_cnt = s.ibcntl;
  if (!TheState().frozenCells) {
#ifdef FAKE_LINUX_CELLS
    ibsta = static_cast<StatusCell>(s.ibsta);
    iberr = static_cast<StatusCell>(s.iberr);
    ibcnt = static_cast<StatusCell>(s.ibcntl);
    ibcntl = static_cast<CountCell>(s.ibcntl);
#endif
#ifdef FAKE_USER_CELLS
    user_ibsta = s.ibsta;
    user_iberr = s.iberr;
    user_ibcnt = static_cast<int>(s.ibcntl);
    user_ibcntl = s.ibcntl;
#endif
  }
  return static_cast<Status>(s.ibsta);
}

Status Publish() { return Publish(TheState().bus->status()); }

// Set in a process's environment, ibdev fails with ERR|EDVR and this errno
// as its count, as linux-gpib's does when it cannot reach its board
// (FAKE_GPIB_IBDEV_ERROR: with that error code instead, count 0).
int IbdevErrno() {
  const char* env = std::getenv("FAKE_GPIB_IBDEV_ERRNO");
  return env ? std::atoi(env) : 0;
}

#ifdef FAKE_LINUX_GPIB
bool DescribesBoard(const std::string& config, int board) {
  // Crude, and on purpose not the program's own reader: "minor", '=', the number.
  for (std::size_t at = config.find("minor"); at != std::string::npos; at = config.find("minor", at + 1)) {
    std::size_t i = at + 5;
    while (i < config.size() && (config[i] == ' ' || config[i] == '\t')) ++i;
    if (i >= config.size() || config[i++] != '=') continue;
    while (i < config.size() && (config[i] == ' ' || config[i] == '\t')) ++i;
    if (i < config.size() && config[i] >= '0' && config[i] <= '9' && std::atoi(config.c_str() + i) == board)
      return true;
  }
  return false;
}

// With FAKE_GPIB_OPENS_BOARD in the environment, ibdev reaches its board as
// linux-gpib's does: it reads its configuration file (IB_CONFIG, else
// /etc/gpib.conf) and reports a failure there with its errno; then it opens
// the board's node (none without an entry for the board), and a failure
// there shows as EBADF, since the library's status calls that follow, on
// the descriptor it never got, overwrite the errno. 0 when the board opens.
int ReachBoardAsLinuxGpib(int board) {
  if (std::getenv("FAKE_GPIB_OPENS_BOARD") == nullptr) return 0;
  const char* named = std::getenv("IB_CONFIG");
  const int cfd = open(named != nullptr ? named : "/etc/gpib.conf", O_RDONLY | O_CLOEXEC);
  if (cfd < 0) return errno;
  std::string config;
  char buffer[4096];
  for (ssize_t n; (n = read(cfd, buffer, sizeof buffer)) > 0;) config.append(buffer, static_cast<std::size_t>(n));
  close(cfd);
  const std::string node = DescribesBoard(config, board) ? "/dev/gpib" + std::to_string(board) : "";
  const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return EBADF;
  close(fd);
  return 0;
}
#else
int ReachBoardAsLinuxGpib(int) { return 0; }
#endif

}  // namespace

FAKE_EXPORT int FAKE_CC ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
  Log("ibdev(" + Args({board, pad, sad, tmo, eot, eos}) + ")");
  if (const char* code = std::getenv("FAKE_GPIB_IBDEV_ERROR")) {
    Publish({quorlin::gpib::ERR, std::atoi(code), 0});
    return -1;
  }
  if (const int e = IbdevErrno() != 0 ? IbdevErrno() : ReachBoardAsLinuxGpib(board); e != 0) {
    Publish({quorlin::gpib::ERR, quorlin::gpib::EDVR, e});
    return -1;
  }
  const int ud = TheState().bus->ibdev(board, pad, sad, tmo, eot, eos);
  Publish();
  return ud;
}

FAKE_EXPORT Status FAKE_CC ibconfig(int ud, int option, int value) {
  Log("ibconfig(" + Args({ud, option, value}) + ")");
  TheState().bus->ibconfig(ud, option, value);
  return Publish();
}

FAKE_EXPORT Status FAKE_CC ibwrt(int ud, const void* data, Count count) {
  Log("ibwrt(" + Args({ud}) + ",\"" + std::string(static_cast<const char*>(data), static_cast<std::size_t>(count)) +
      "\"," + std::to_string(count) + ")");
  TheState().bus->ibwrt(ud, data, static_cast<long>(count));
  return Publish();
}

FAKE_EXPORT Status FAKE_CC ibrd(int ud, void* buffer, Count count) {
  Log("ibrd(" + Args({ud, static_cast<long>(count)}) + ")");
  TheState().bus->ibrd(ud, buffer, static_cast<long>(count));
  return Publish();
}

#ifndef FAKE_NO_IBLOC
FAKE_EXPORT Status FAKE_CC ibloc(int ud) {
  Log("ibloc(" + Args({ud}) + ")");
  TheState().bus->ibloc(ud);
  return Publish();
}
#endif

FAKE_EXPORT Status FAKE_CC ibonl(int ud, int online) {
  Log("ibonl(" + Args({ud, online}) + ")");
  TheState().bus->ibonl(ud, online);
  return Publish();
}

#ifdef FAKE_THREAD_STATUS
FAKE_EXPORT Status FAKE_CC ThreadIbsta() { return static_cast<Status>(t_sta); }
FAKE_EXPORT Status FAKE_CC ThreadIberr() { return static_cast<Status>(t_err); }
#ifdef FAKE_NI4882
FAKE_EXPORT unsigned long FAKE_CC ThreadIbcnt() { return static_cast<unsigned long>(t_cnt); }
#else
FAKE_EXPORT int FAKE_CC ThreadIbcnt() { return static_cast<int>(t_cnt); }
FAKE_EXPORT long FAKE_CC ThreadIbcntl() { return t_cnt; }
#endif
#endif

#ifdef FAKE_LINUX_GPIB
// linux-gpib's own routine, by which it is told from other libraries.
FAKE_EXPORT const char* gpib_error_string(int) { return "fake"; }
#endif

// Test controls, not part of any driver's interface.

// Every call so far, one per line: "ibdev(0,16,0,14,0,0)".
FAKE_EXPORT const char* fake_gpib_log() { return TheState().log.c_str(); }

// "nolistener": the analyzer stops listening; "timeout=CMD": CMD gets no
// reply; "freeze": the process-wide cells stop following the calls;
// "sim:OPTIONS": the sim bus's options (sweep_s=90).
FAKE_EXPORT void fake_gpib_control(const char* what) {
  const std::string_view w(what);
  if (w == "nolistener") {
    TheState().bus->analyzer().SetListening(false);
  } else if (w == "freeze") {
    TheState().frozenCells = true;
  } else if (w.substr(0, 4) == "sim:") {
    quorlin::sim::SimOptions options;
    std::string error;
    if (quorlin::sim::SimBus::ParseOptions(w.substr(4), options, error))
      quorlin::sim::SimBus::ApplyOptions(options, TheState().bus->analyzer());
  } else if (w.substr(0, 8) == "timeout=") {
    quorlin::sim::Fault fault;
    fault.command = std::string(w.substr(8));
    fault.kind = quorlin::sim::FaultKind::kTimeout;
    TheState().bus->analyzer().InjectFault(fault);
  }
}
