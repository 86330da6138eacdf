// End to end: the driver through the vxi11 backend against quorlin-sim's
// gateway, finding it through the portmapper and through port=, compared
// with the in-process sim bus on the same seed; and lxi-tools, an
// independent VXI-11 client, against the same gateway.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/sim_process.h"
#include "analyzer/network_analyzer.h"
#include "app/bus_discovery.h"
#include "app/bus_factory.h"
#include "gpib/cancel_bus.h"
#include "gpib/status.h"
#include "gpib/stop_signal.h"
#include "gpib/timeout.h"
#include "gpib/vxi11/vxi11_portmapper.h"
#include "support/why.h"
#include "support/message_log.h"
#include "support/signal_stop.h"
#include "support/sim_comparison.h"
#include "support/run_process.h"

namespace quorlin::test {
namespace {

constexpr const char* kNoPortmapper = "no portmapper on 127.0.0.1:111 (tools/test-all starts Debian's rpcbind)";

// The portmapper keeps one core channel per machine: a test that registers
// one holds this lock, across processes and worktrees.
class PortmapperLock {
 public:
  PortmapperLock() : fd_(open("/tmp/quorlin-vxi11-portmapper.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~PortmapperLock() {
    if (fd_ >= 0) close(fd_);
  }
  PortmapperLock(const PortmapperLock&) = delete;
  PortmapperLock& operator=(const PortmapperLock&) = delete;

 private:
  int fd_;
};

int RegisteredPort(int& error) {
  return gpib::vxi11::CorePortFromPortmapper("127.0.0.1", std::chrono::steady_clock::now() + std::chrono::seconds(2),
                                             error);
}

enum class Finding { kPortmapper, kPort };

std::string FindingName(const ::testing::TestParamInfo<Finding>& info) {
  return info.param == Finding::kPortmapper ? "Portmapper" : "Port";
}

class Vxi11GatewayTest : public ::testing::TestWithParam<Finding> {
 protected:
  void SetUp() override {
    if (GetParam() != Finding::kPortmapper) return;
    int error = 0;
    if (RegisteredPort(error) < 0) GTEST_SKIP() << kNoPortmapper;
    lock_ = std::make_unique<PortmapperLock>();
  }
  // Starts the gateway with these sim options; the bus string reaching it.
  // Reads nobody answers are waited out in real time unless instant.
  std::string StartSim(const std::string& options, const std::string& extra = "", bool instant = false) {
    std::vector<std::string> args = {"--vxi11", "127.0.0.1:0"};
    if (GetParam() == Finding::kPort) args.push_back("--no-portmapper");
    if (instant) args.push_back("--instant-timeouts");
    if (!options.empty()) args.insert(args.end(), {"--options", options});
    const Result<void> started = sim_.Start(args);
    EXPECT_TRUE(started) << Why(started);
    const std::string port = sim_.endpoint().substr(sim_.endpoint().rfind(':') + 1);
    if (GetParam() == Finding::kPort) return "vxi11:127.0.0.1,port=" + port + extra;
    int pmError = 0;
    EXPECT_EQ(std::to_string(RegisteredPort(pmError)), port) << "another gateway holds the registration";
    return "vxi11:127.0.0.1" + extra;
  }
  std::unique_ptr<gpib::Bus> Connect(const std::string& busString) {
    Result<std::unique_ptr<gpib::Bus>> bus = MakeBus(busString);
    EXPECT_TRUE(bus) << Why(bus);
    return bus ? std::move(*bus) : nullptr;
  }

  std::unique_ptr<PortmapperLock> lock_;
  adapter::SimProcess sim_;
};

TEST_P(Vxi11GatewayTest, ReadoutAndMeasurementMatchTheSimBus) {
  for (const bool form5 : {false, true}) {
    SCOPED_TRACE(form5 ? "FORM5" : "FORM4");
    auto bus = Connect(StartSim("seed=7"));
    ASSERT_NE(bus, nullptr);
    ExpectSameMeasurementAsSimBus(*bus, form5, 7);
    bus.reset();
    EXPECT_EQ(sim_.Stop(), 0);
  }
  if (GetParam() == Finding::kPortmapper) {
    int error = 0;
    EXPECT_EQ(RegisteredPort(error), 0) << "the gateway left its registration behind";
  }
}

TEST_P(Vxi11GatewayTest, CommandLineSettingsMatchTheSimBus) {
  const std::string busString = StartSim("seed=3");
  ExpectSameSettingsAsSimBus(busString, 3);
}

INSTANTIATE_TEST_SUITE_P(Findings, Vxi11GatewayTest, ::testing::Values(Finding::kPortmapper, Finding::kPort),
                         FindingName);

class Vxi11GatewayFaultTest : public Vxi11GatewayTest {};

TEST_P(Vxi11GatewayFaultTest, FailuresShowTheDriversMessagesAndTheGatewaysError) {
  const struct {
    const char* name;
    const char* options;
    const char* extra;
    int address;
    bool opens;
    const char* failure;
    int ibsta;
    int iberr;
    const char* cause;  // the start of it
  } cases[] = {
      {"identification times out", "timeout=IDN?", "", 16, true, "error in VNA getconfig (IDN)", gpib::ERR | gpib::TIMO,
       gpib::EABO, "the gateway 127.0.0.1 answered device_read: I/O timeout (VXI-11 error 15)"},
      {"nothing at the address", "", "", 5, false, "GPIBERROR_debu_on", gpib::ERR, gpib::ENOL,
       "the gateway 127.0.0.1 answered device_write: device not accessible (VXI-11 error 3)"},
      {"a device the gateway does not have", "", ",device=gpib1,16", 16, false,
       "GPIBERROR_initialize (getting device handle)", gpib::ERR, gpib::ENOL,
       "the gateway 127.0.0.1 answered create_link \"gpib1,16\": device not accessible (VXI-11 error 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bus = Connect(StartSim(c.options, c.extra, true));
    ASSERT_NE(bus, nullptr);
    MessageLog log;
    CNetworkAnalyzer analyzer(*bus, log.Sink());
    EXPECT_EQ(analyzer.Initialize(c.address), c.opens ? 0 : 1);
    if (c.opens) {
      EXPECT_EQ(analyzer.GetConfig(), 1);
    }
    const std::vector<std::string> failures = log.Failures();
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures[0], c.failure);
    const gpib::BusStatus status = bus->status();
    const std::string cause = bus->cause();
    if (c.opens) {
      // GetConfig's first query is the one that failed; later ones fail alike.
      EXPECT_EQ(status.ibsta & (gpib::ERR | gpib::TIMO), c.ibsta);
    } else {
      EXPECT_EQ(status.ibsta, c.ibsta);
    }
    EXPECT_EQ(status.iberr, c.iberr);
    EXPECT_EQ(cause, c.cause);
    sim_.Stop();
  }
}

// The gateway's error is the cause line under the driver's message.
TEST_P(Vxi11GatewayFaultTest, TheCommandLineNamesTheGatewaysError) {
  const std::string busString = StartSim("", ",device=gpib1,16");
  const ProcessResult r = RunProcess({CliPath(), "--bus", busString, "settings"});
  EXPECT_EQ(r.exitStatus, 1);
  const std::vector<std::string> lines = SplitLines(r.err);
  ASSERT_GE(lines.size(), 2u) << r.err;
  EXPECT_EQ(lines[0], "GPIBERROR_initialize (getting device handle)");
  EXPECT_EQ(lines[1],
            "  the gateway 127.0.0.1 answered create_link \"gpib1,16\": device not accessible (VXI-11 error 3)");
}

// The gateway waits out the read the analyzer never answers, as a real one
// would; only the abort channel can end it before the 30 s timeout, and then
// without TIMO. The link and the connection stay usable afterwards.
TEST_P(Vxi11GatewayFaultTest, AStopEndsAWaitingReadThroughTheAbortChannel) {
  std::vector<std::string> args = {"--vxi11", "127.0.0.1:0", "--no-portmapper", "--options", "timeout=IDN?"};
  const Result<void> started = sim_.Start(args);
  ASSERT_TRUE(started) << Why(started);
  auto bus = Connect("vxi11:127.0.0.1,port=" + sim_.endpoint().substr(sim_.endpoint().rfind(':') + 1));
  ASSERT_NE(bus, nullptr);
  gpib::StopSignal stop;
  gpib::CancelBus cancel(*bus, stop);
  EXPECT_TRUE(cancel.wakeable());
  const int ud = cancel.ibdev(0, 16, 0, gpib::kT30s, 1, 0);
  ASSERT_GE(ud, 0) << cancel.cause();
  ASSERT_EQ(cancel.ibwrt(ud, "IDN?;", 5) & gpib::ERR, 0) << cancel.cause();
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.Request();
  });
  char buffer[100];
  const int ibsta = cancel.ibrd(ud, buffer, sizeof buffer);
  stopper.join();
  EXPECT_EQ(gpib::StatusBitNames(ibsta), gpib::StatusBitNames(gpib::ERR));
  EXPECT_EQ(gpib::ErrorCodeName(cancel.status().iberr), gpib::ErrorCodeName(gpib::EABO));
  // Woken, not timed out: the gateway's timeout would be TIMO with its own cause.
  EXPECT_EQ(cancel.cause(), "stopped on request");

  EXPECT_EQ(cancel.ibloc(ud) & gpib::ERR, 0) << cancel.cause();
  // The next job talks on the same connection.
  stop.Reset();
  ASSERT_EQ(cancel.ibwrt(ud, "POIN?;", 6) & gpib::ERR, 0) << cancel.cause();
  const int ibstaPoints = cancel.ibrd(ud, buffer, sizeof buffer);
  EXPECT_EQ(ibstaPoints & gpib::ERR, 0) << cancel.cause();
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(cancel.status().ibcntl)), "+2.01000000000000E+002\n");
  EXPECT_EQ(cancel.ibonl(ud, 0) & gpib::ERR, 0);
}

// The gateway waits out the trace read the analyzer never answers; the
// signal aborts it, and nothing times out.
TEST_P(Vxi11GatewayFaultTest, ASignalStopsTheCommandLineWithTheAnalyzerBackToLocalAndNoFile) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    const Result<void> started =
        sim_.Start({"--vxi11", "127.0.0.1:0", "--no-portmapper", "--options", "timeout=OUTPDATA"});
    ASSERT_TRUE(started) << Why(started);
    ExpectSignalStopsTheMeasurement(
        "vxi11:127.0.0.1,port=" + sim_.endpoint().substr(sim_.endpoint().rfind(':') + 1), signal);
    sim_.Stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Findings, Vxi11GatewayFaultTest, ::testing::Values(Finding::kPort), FindingName);

// lxi-tools asks the portmapper and opens "inst0": the analyzer.
// The bus chooser's look-up: the gateway the portmapper names, with its
// core channel's port, and what it says when it names none.
TEST(Vxi11Discovery, FindsTheGatewayThePortmapperNames) {
  int error = 0;
  if (RegisteredPort(error) < 0) GTEST_SKIP() << kNoPortmapper;
  const PortmapperLock lock;
  const Result<FoundBus> none = FindVxi11Gateway("127.0.0.1", std::chrono::seconds(2));
  ASSERT_FALSE(none) << "another gateway holds the registration";
  EXPECT_EQ(none.failure().text, "the portmapper on 127.0.0.1 names no VXI-11 core channel");
  adapter::SimProcess sim;
  const Result<void> started = sim.Start({"--vxi11", "127.0.0.1:0"});
  ASSERT_TRUE(started) << Why(started);
  const std::string port = sim.endpoint().substr(sim.endpoint().rfind(':') + 1);
  const Result<FoundBus> found = FindVxi11Gateway("127.0.0.1", std::chrono::seconds(2));
  ASSERT_TRUE(found) << found.failure().text;
  EXPECT_EQ(found->bus, "vxi11:127.0.0.1");
  EXPECT_EQ(found->description, "VXI-11 gateway, core channel on TCP port " + port);
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(Vxi11LxiToolsTest, LxiScpiTalksToTheGateway) {
  ASSERT_EQ(access("/usr/bin/lxi", X_OK), 0) << "lxi-tools is not installed (tools/install-deps installs it)";
  int error = 0;
  if (RegisteredPort(error) < 0) GTEST_SKIP() << kNoPortmapper;
  PortmapperLock lock;
  adapter::SimProcess sim;
  const Result<void> started = sim.Start({"--vxi11", "127.0.0.1:0", "--options", "points=401"});
  ASSERT_TRUE(started) << Why(started);
  ASSERT_EQ(std::to_string(RegisteredPort(error)), sim.endpoint().substr(sim.endpoint().rfind(':') + 1))
      << "another gateway holds the registration";
  const struct {
    const char* command;
    const char* reply;
  } cases[] = {
      {"IDN?;", "QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\n"},
      {"POIN?;", "+4.01000000000000E+002\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const ProcessResult r = RunProcess({"/usr/bin/lxi", "scpi", "--address", "127.0.0.1", c.command});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, c.reply);
  }
}

}  // namespace
}  // namespace quorlin::test
