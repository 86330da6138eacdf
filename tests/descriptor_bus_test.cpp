// The argument checks every backend with its own descriptor table makes
// before a call reaches its device. A new such backend adds a row to
// kBackends.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "gpib/descriptor_bus.h"
#include "gpib/prologix/prologix_bus.h"
#include "gpib/status.h"
#include "gpib/timeout.h"
#include "gpib/vxi11/vxi11_bus.h"
#include "simulator/sim_bus.h"
#include "support/scripted_gateway.h"

namespace quorlin::test {
namespace {

using gpib::DescriptorBus;

// Timeout codes, not durations. The checks below accept codes such as 11 and 13 and refuse -1 and
// 18.
constexpr int kT1s = 11;
constexpr int kT10s = 13;

// A backend under test and whatever must outlive it.
struct Backend {
  std::unique_ptr<DescriptorBus> bus;
  // A shared_ptr<void> still runs the deleter it was created with, so one member can hold a socket
  // or a gateway. It is null when the backend needs nothing else.
  std::shared_ptr<void> keep;
};

// A descriptor closed when its last owner lets go; -1 once handed on.
std::shared_ptr<int> OwnedFd(int fd) {
  // The int lives on the heap so that all copies of the pointer see the same value. Whoever takes
  // over the descriptor sets it to -1, and the deleter then does not close it a second time.
  return std::shared_ptr<int>(new int(fd), [](int* p) {
    if (*p >= 0) close(*p);
    delete p;
  });
}

// A Prologix adapter that takes every byte and never answers: enough for
// calls that must never get as far as the adapter.
Backend SilentPrologix() {
  int fds[2];
  // Throws because gtest's fatal assertions work only in functions that return void.
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
  const std::shared_ptr<int> host = OwnedFd(fds[0]);
  const std::shared_ptr<int> adapter = OwnedFd(fds[1]);
  gpib::PrologixConfig config;
  config.deadlineMs = 200;
  auto bus = std::make_unique<gpib::PrologixBus>(
      config, [host](std::optional<gpib::SteadyTime>, int& error) -> std::unique_ptr<gpib::ByteStream> {
        // The host end can be handed out once. exchange leaves -1 behind, so a second connection
        // attempt is told ECONNREFUSED and gets no stream.
        if (*host < 0) {
          error = ECONNREFUSED;
          return nullptr;
        }
        return gpib::MakeFdStream(std::exchange(*host, -1));
      });
  // The adapter end stays open in keep. If it were closed, writes from the bus would fail instead
  // of being taken.
  return {std::move(bus), adapter};
}

// A VXI-11 gateway that grants every link and answers nothing else.
Backend LinkingGateway() {
  auto gateway = std::make_shared<ScriptedGateway>([](const RpcCall&) { return std::nullopt; });
  return {std::make_unique<gpib::Vxi11Bus>(gpib::Vxi11Config{"gateway.test", std::nullopt, std::nullopt},
                                           gateway->Connector()),
          gateway};
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique.
const struct {
  const char* name;
  std::function<Backend()> make;
} kBackends[] = {
    {"sim", [] { return Backend{std::make_unique<sim::SimBus>(), nullptr}; }},
    {"prologix", SilentPrologix},
    {"vxi11", LinkingGateway},
};

// The parameter is an index into kBackends, because a Backend holds a unique_ptr and cannot be
// copied. SetUp builds a new one for each test, so descriptors start from 16 again.
class DescriptorBusChecks : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override { backend_ = kBackends[GetParam()].make(); }
  DescriptorBus& bus() { return *backend_.bus; }
  // Status bits and error codes are compared by name, which makes a failure readable. The error
  // code is looked at only when ERR is expected, so callers may pass any iberr along with CMPL.
  void ExpectStatus(int ibsta, int iberr, long ibcntl, const std::string& what) {
    EXPECT_EQ(gpib::StatusBitNames(bus().status().ibsta), gpib::StatusBitNames(ibsta)) << what;
    if ((ibsta & gpib::ERR) != 0) {
      EXPECT_EQ(gpib::ErrorCodeName(bus().status().iberr), gpib::ErrorCodeName(iberr)) << what;
    }
    EXPECT_EQ(bus().status().ibcntl, ibcntl) << what;
  }

 private:
  Backend backend_;
};

TEST_P(DescriptorBusChecks, RefuseBadArgumentsAndUnknownDescriptors) {
  using namespace gpib;
  // Each row has one bad value: a board other than 0, a primary address outside 0 to 30, a
  // secondary address that is neither 0 nor within 0x60 to 0x7E, or a timeout code outside 0 to
  // 17.
  const struct {
    int board, pad, sad, tmo;
  } badOpens[] = {{1, 16, 0, kT30s}, {-1, 16, 0, kT30s}, {0, -1, 0, kT30s}, {0, 31, 0, kT30s},
                  {0, 16, 5, kT30s}, {0, 16, 0x5F, kT30s}, {0, 16, 0x7F, kT30s}, {0, 16, 0, -1}, {0, 16, 0, 18}};
  for (const auto& o : badOpens) {
    const std::string what = "ibdev " + std::to_string(o.board) + " " + std::to_string(o.pad) + " " +
                             std::to_string(o.sad) + " " + std::to_string(o.tmo);
    EXPECT_EQ(bus().ibdev(o.board, o.pad, o.sad, o.tmo, 1, 0), -1) << what;
    ExpectStatus(ERR, EARG, 0, what);
  }
  // A refused open must not use up a descriptor, or the first good one below would not be 16.
  EXPECT_EQ(bus().openDescriptors(), 0u);

  const int ud = bus().ibdev(0, 16, 0, kT30s, 1, 0);
  EXPECT_EQ(ud, 16) << "descriptors count from 16";
  ExpectStatus(CMPL, 0, 0, "ibdev");
  EXPECT_EQ(bus().ibdev(0, 5, 0x7E, kT1s, 0, 0), 17);

  // Values come from both sides of each limit, such as 30 and 31 or 255 and 256, and 99 is an
  // unknown option. The last two rows set the addresses back to 16 and 0.
  const struct {
    int option, value;
    bool ok;
  } configs[] = {{IbcTMO, kT10s, true}, {IbcTMO, 18, false},     {IbcPAD, 30, true},    {IbcPAD, 31, false},
                 {IbcSAD, 0x60, true},  {IbcSAD, 0x5F, false},   {IbcEOT, 1, true},     {IbcEOT, 2, false},
                 {IbcEOSchar, 255, true}, {IbcEOSchar, 256, false}, {IbcEOSrd, 0, true}, {99, 0, false},
                 {IbcPAD, 16, true},    {IbcSAD, 0, true}};
  for (const auto& c : configs) {
    const std::string what = "ibconfig " + std::to_string(c.option) + "=" + std::to_string(c.value);
    bus().ibconfig(ud, c.option, c.value);
    ExpectStatus(c.ok ? CMPL : ERR, EARG, 0, what);
  }

  char byte = 0;
  const struct {
    const char* what;
    std::function<int()> call;
  } badBuffers[] = {
      {"ibwrt null", [&] { return bus().ibwrt(ud, nullptr, 3); }},
      {"ibwrt negative", [&] { return bus().ibwrt(ud, "x", -1); }},
      {"ibrd null", [&] { return bus().ibrd(ud, nullptr, 5); }},
      {"ibrd negative", [&] { return bus().ibrd(ud, &byte, -1); }},
  };
  for (const auto& c : badBuffers) {
    // The return value must be ERR alone, without CMPL, and must agree with the status kept by the
    // bus.
    EXPECT_EQ(c.call(), ERR) << c.what;
    ExpectStatus(ERR, EARG, 0, c.what);
  }

  EXPECT_EQ(bus().ibloc(0), CMPL) << "descriptor 0 is the board";
  EXPECT_EQ(bus().ibonl(ud, 0), CMPL);
  EXPECT_EQ(bus().openDescriptors(), 1u);
  // 16 has just been closed, 0 is the board, 15 and 18 lie on either side of the descriptors
  // handed out, and -1 is what a failed open returns. 17 is left out because it is still open.
  for (const int closed : {ud, 0, 15, 18, -1}) {
    const struct {
      const char* what;
      std::function<int()> call;
    } calls[] = {
        {"ibconfig", [&] { return bus().ibconfig(closed, IbcTMO, kT1s); }},
        {"ibwrt", [&] { return bus().ibwrt(closed, "IDN?;", 5); }},
        {"ibrd", [&] { return bus().ibrd(closed, &byte, 1); }},
        {"ibloc", [&] { return bus().ibloc(closed); }},
        {"ibonl", [&] { return bus().ibonl(closed, 0); }},
    };
    for (const auto& c : calls) {
      if (closed == 0 && std::string(c.what) == "ibloc") continue;  // the board
      const std::string what = std::string(c.what) + " on " + std::to_string(closed);
      EXPECT_EQ(c.call(), ERR) << what;
      // For an unknown descriptor the count field carries the system error EBADF instead of a
      // number of bytes.
      ExpectStatus(ERR, EDVR, EBADF, what);
    }
  }
  EXPECT_EQ(bus().ibdev(0, 16, 0, kT30s, 1, 0), 16) << "the lowest free descriptor is handed out again";
}

// Range leaves out its end value, so the indexes run from 0 to the last row and a new row in
// kBackends is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Backends, DescriptorBusChecks, ::testing::Range<std::size_t>(0, std::size(kBackends)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(kBackends[info.param].name);
                         });

}  // namespace
}  // namespace quorlin::test
