// End to end: the driver through the Prologix backends against a quorlin-sim
// child, over loopback TCP and a pseudo-terminal, compared with the
// in-process sim bus on the same seed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter/sim_process.h"
#include "analyzer/network_analyzer.h"
#include "app/bus_factory.h"
#include "support/message_log.h"
#include "support/run_process.h"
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
    std::string error;
    EXPECT_TRUE(sim_.Start(args, error)) << error;
    if (GetParam() == Transport::kTcp) return "prologix-tcp:" + sim_.endpoint() + extra;
    return "prologix:" + sim_.endpoint() + ",reset_wait_ms=0" + extra;
  }
  std::unique_ptr<gpib::Bus> Connect(const std::string& busString) {
    std::string error;
    auto bus = gpib::MakeBus(busString, error);
    EXPECT_NE(bus, nullptr) << error;
    return bus;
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

INSTANTIATE_TEST_SUITE_P(Transports, PrologixSimTest, ::testing::Values(Transport::kTcp, Transport::kPty),
                         TransportName);

}  // namespace
}  // namespace quorlin::test
