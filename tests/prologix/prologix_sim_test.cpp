// End to end: the driver through the Prologix backends against a quorlin-sim
// child, over loopback TCP and a pseudo-terminal, compared with the
// in-process sim bus on the same seed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/prologix_adapter.h"
#include "adapter/sim_process.h"
#include "analyzer/network_analyzer.h"
#include "app/bus_factory.h"
#include "gpib/cancel_bus.h"
#include "gpib/status.h"
#include "gpib/stop_signal.h"
#include "gpib/timeout.h"
#include "support/why.h"
#include "support/message_log.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"
#include "support/signal_stop.h"
#include "support/sim_comparison.h"

namespace quorlin::test {
namespace {


enum class Transport { kTcp, kPty };

std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::kTcp ? "Tcp" : "Pty";
}

class PrologixSimTest : public ::testing::TestWithParam<Transport> {
 protected:
  // Starts quorlin-sim with these sim options; the bus string reaching it.
  std::string StartSim(const std::string& options, const std::string& extra = "") {
    std::vector<std::string> args;
    if (GetParam() == Transport::kTcp) args = {"--tcp", "127.0.0.1:0"};
    if (!options.empty()) args.insert(args.end(), {"--options", options});
    const Result<void> started = sim_.Start(args);
    EXPECT_TRUE(started) << Why(started);
    if (GetParam() == Transport::kTcp) return "prologix-tcp:" + sim_.endpoint() + extra;
    return "prologix:" + sim_.endpoint() + ",reset_wait_ms=0" + extra;
  }
  std::unique_ptr<gpib::Bus> Connect(const std::string& busString) {
    Result<std::unique_ptr<gpib::Bus>> bus = MakeBus(busString);
    EXPECT_TRUE(bus) << Why(bus);
    return bus ? std::move(*bus) : nullptr;
  }

  adapter::SimProcess sim_;
};

TEST_P(PrologixSimTest, ReadoutAndMeasurementMatchTheSimBus) {
  for (const bool form5 : {false, true}) {
    SCOPED_TRACE(form5 ? "FORM5" : "FORM4");
    // A fresh child each time: its analyzer, like hardware, keeps its state
    // (and its noise sequence) across connections.
    // A FORM5 block may hold the EOT byte: a long settle keeps a busy
    // machine's pause after one from ending the read early.
    auto bus = Connect(StartSim("seed=7", ",settle_ms=50"));
    ASSERT_NE(bus, nullptr);
    ExpectSameMeasurementAsSimBus(*bus, form5, 7);
    bus.reset();
    EXPECT_EQ(sim_.Stop(), 0);  // SIGTERM ends it cleanly
  }
}

TEST_P(PrologixSimTest, TimeoutsShowTheReadoutsOwnMessages) {
  const struct {
    const char* name;
    const char* options;
    int address;
  } cases[] = {
      {"identification times out", "timeout=IDN?", 16},
      // No missing listener through an adapter: the open succeeds and the
      // first read times out.
      {"nothing at the address", "", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bus = Connect(StartSim(c.options, ",deadline_ms=500"));
    ASSERT_NE(bus, nullptr);
    MessageLog log;
    CNetworkAnalyzer analyzer(*bus, log.Sink());
    EXPECT_EQ(analyzer.Initialize(c.address), 0);
    EXPECT_EQ(analyzer.GetConfig(), 1);
    const std::vector<std::string> failures = log.Failures();
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures[0], "error in VNA getconfig (IDN)");
    EXPECT_EQ(bus->status().ibsta & (gpib::ERR | gpib::TIMO), gpib::ERR | gpib::TIMO);
    EXPECT_EQ(bus->status().iberr, gpib::EABO);
    sim_.Stop();
  }
}

TEST_P(PrologixSimTest, CommandLineSettingsMatchTheSimBus) {
  const std::string busString = StartSim("seed=3");
  ExpectSameSettingsAsSimBus(busString, 3);
}

// The command ends long before the bus timeout, and nothing times out.
TEST_P(PrologixSimTest, ASignalStopsTheCommandLineWithTheAnalyzerBackToLocalAndNoFile) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    ExpectSignalStopsTheMeasurement(StartSim("timeout=OUTPDATA"), signal);
    sim_.Stop();
  }
}

// The adapter accepts writes to an empty address, so its init proves
// nothing; a GPIB library's does.
TEST_P(PrologixSimTest, InitSaysWhatItCouldCheck) {
  const std::string busString = StartSim("nolistener");
  const ProcessResult viaAdapter = RunProcess({CliPath(), "--bus", busString, "init"});
  EXPECT_EQ(viaAdapter.exitStatus, 0) << viaAdapter.err;
  EXPECT_EQ(viaAdapter.out,
            "address 16 opened, but nothing was verified: the adapter cannot detect a missing listener; "
            "`quorlin-cli settings` shows whether the analyzer answers\n");
  const ProcessResult viaSim = RunProcess({CliPath(), "--bus", "sim", "init"});
  EXPECT_EQ(viaSim.exitStatus, 0) << viaSim.err;
  EXPECT_EQ(viaSim.out, "address 16 listens: it took \"DEBU ON;\"\n");
}

// A plain TCP client of quorlin-sim, as a host program would be.
class SimConnection {
 public:
  explicit SimConnection(const std::string& endpoint) {
    const std::size_t colon = endpoint.rfind(':');
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(endpoint.substr(colon + 1))));
    inet_pton(AF_INET, endpoint.substr(0, colon).c_str(), &addr.sin_addr);
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~SimConnection() {
    if (fd_ >= 0) close(fd_);
  }
  SimConnection(const SimConnection&) = delete;
  SimConnection& operator=(const SimConnection&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Whatever arrives within ms.
  std::string ReadFor(int ms) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return got;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return got;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  // What arrives until it ends with tail, or a few seconds pass.
  std::string ReadUntil(std::string_view tail) {
    std::string got;
    while (got.size() < tail.size() || got.compare(got.size() - tail.size(), tail.size(), tail) != 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
};

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The pause for a board that resets when its port opens is a wait a stop
// ends, ending the open with it.
TEST(PrologixSerial, AStopEndsTheResetPauseAndTheOpen) {
  adapter::SimProcess sim;
  ASSERT_TRUE(sim.Start({}));
  Result<std::unique_ptr<gpib::Bus>> made = MakeBus("prologix:" + sim.endpoint() + ",reset_wait_ms=600000");
  ASSERT_TRUE(made) << made.failure().text;
  const std::unique_ptr<gpib::Bus> bus = std::move(*made);
  gpib::StopSignal stop;
  gpib::CancelBus cancel(*bus, stop);
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.Request();
  });
  const int ud = bus->ibdev(0, 16, 0, gpib::kT30s, 1, 0);
  stopper.join();
  EXPECT_EQ(ud, -1);
  EXPECT_EQ(gpib::StatusBitNames(bus->status().ibsta), gpib::StatusBitNames(gpib::ERR));
  EXPECT_EQ(gpib::ErrorCodeName(bus->status().iberr), gpib::ErrorCodeName(gpib::EABO));
  EXPECT_EQ(bus->cause(), "stopped on request");
}

// A host that asked for a whole FORM4 trace and went away without reading
// it leaves the adapter blocked on a full pseudo-terminal, the rest of the
// trace still to come: the next program's identification is not made of it.
TEST(PrologixSerial, ATraceAnEarlierProgramLeftMidReadIsNoIdentification) {
  adapter::SimProcess sim;
  ASSERT_TRUE(sim.Start({}));
  {
    const int fd = open(sim.endpoint().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string_view earlier = "++addr 16\n++eos 3\n++auto 0\nPOIN 1601;FORM4;OUTPDATA;\n++read eoi\n";
    ASSERT_EQ(write(fd, earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));
    // The trace starts to fill the terminal's buffer before the host goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(fd);
  }
  const ProcessResult r =
      RunProcess({CliPath(), "--bus", "prologix:" + sim.endpoint() + ",reset_wait_ms=0", "--timeout", "3", "settings"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "IDN string = QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1");
  EXPECT_NE(r.out.find("points = 1601\n"), std::string::npos) << r.out;
}

TEST(QuorlinSim, MemoryStaysBoundedOverALongCommandStream) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks in quarantine, which alone grows past
  // the bound; without it the bound holds for what the program itself keeps.
  const char* const given = std::getenv("ASAN_OPTIONS");
  const std::string options = given ? given : "";
  setenv("ASAN_OPTIONS", (options + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(), 1);
#endif
  adapter::SimProcess sim;
  const Result<void> started = sim.Start({"--tcp", "127.0.0.1:0"});
#if defined(__SANITIZE_ADDRESS__)
  if (given)
    setenv("ASAN_OPTIONS", options.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
#endif
  ASSERT_TRUE(started);
  SimConnection host(sim.endpoint());
  ASSERT_TRUE(host.ok());
  const std::string version = std::string(adapter::PrologixAdapter::kVersion) + "\r\n";
  std::string batch;
  for (int i = 0; i < 10000; ++i) batch += "S21;\n";
  ASSERT_TRUE(host.Send("++addr 16\n++eos 3\n" + batch + "++ver\n"));
  ASSERT_EQ(host.ReadUntil(version), version);
  const long before = ResidentKiB(sim.pid());
  // A million commands: kept one by one they took some 60 MB.
  for (int round = 0; round < 100; ++round) ASSERT_TRUE(host.Send(batch));
  ASSERT_TRUE(host.Send("++ver\n"));
  ASSERT_EQ(host.ReadUntil(version), version);
  const long after = ResidentKiB(sim.pid());
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 8 * 1024) << before << " KiB before, " << after << " KiB after";
}

// What one host leaves behind (settings, half a line, a lone ESC) does not
// reach the next; the analyzer on the bus keeps its own state.
TEST(QuorlinSim, EachConnectionMeetsAFreshAdapter) {
  adapter::SimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "127.0.0.1:0"}));
  {
    SimConnection first(sim.endpoint());
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(first.Send("++addr 16\n++eos 3\n++eot_enable 1\n++auto 1\nPOIN 51;\nIDN\x1b"));
  }
  SimConnection second(sim.endpoint());
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(second.Send("++eot_enable\n++auto\n++addr\n"));
  EXPECT_EQ(second.ReadUntil("0\r\n0\r\n0\r\n"), "0\r\n0\r\n0\r\n");
  ASSERT_TRUE(second.Send("++addr 16\n++eos 3\nPOIN?;\n++read eoi\n"));
  EXPECT_EQ(second.ReadUntil("\n"), "+5.10000000000000E+001\n");
}

// ++rst restarts the adapter: what the host sends during the restart is
// lost, as on the hardware, and afterwards the adapter answers with its
// power-on settings.
TEST(QuorlinSim, ARestartingAdapterLosesWhatComesMeanwhile) {
  adapter::SimProcess sim;
  const Result<void> started = sim.Start({"--tcp", "127.0.0.1:0"});
  ASSERT_TRUE(started) << Why(started);
  SimConnection host(sim.endpoint());
  ASSERT_TRUE(host.ok());
  const auto reset = std::chrono::steady_clock::now();
  ASSERT_TRUE(host.Send("++addr 16\n++rst\n"));
  ASSERT_TRUE(host.Send("++addr\n++ver\n"));
  EXPECT_EQ(host.ReadFor(1000), "");
  std::this_thread::sleep_until(reset + adapter::PrologixAdapter::kResetPause + std::chrono::milliseconds(200));
  ASSERT_TRUE(host.Send("++addr\n"));
  EXPECT_EQ(host.ReadUntil("0\r\n"), "0\r\n");
}

TEST(QuorlinSim, SaysItsVersion) {
  const ProcessResult r = RunProcess({adapter::SimPath(), "--version"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "quorlin-sim " QUORLIN_VERSION "\n");
}

INSTANTIATE_TEST_SUITE_P(Transports, PrologixSimTest, ::testing::Values(Transport::kTcp, Transport::kPty),
                         TransportName);

}  // namespace
}  // namespace quorlin::test
