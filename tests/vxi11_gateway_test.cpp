// quorlin-sim's VXI-11 gateway in memory: reason bits, locks, the bus kept
// by a read that waits, aborts, clients that go away, the device and
// interface procedures, and links that go with their connection.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "adapter/vxi11_gateway.h"
#include "simulator/simulated_analyzer.h"
#include "vxi11_rpc.h"

namespace quorlin::test {
namespace {

using adapter::Access;
using adapter::Caller;
using adapter::Vxi11Gateway;

const std::string kIdn = std::string(sim::SimulatedAnalyzer::kIdentification) + "\n";
constexpr unsigned kLong = 60000;  // ms: a wait that only an event may end

// A client's waits without a socket: woken by the gateway, gone on request.
// It looks again every few milliseconds, so leaving needs no wake-up.
class TestWaiter final : public adapter::CallWaiter {
 public:
  bool Wait(std::unique_lock<std::mutex>& lock, adapter::SteadyTime deadline) override {
    const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    if (!gone_) changed_.wait_until(lock, std::min(deadline, soon));
    return !gone_;
  }
  void Wake() override { changed_.notify_all(); }
  // As a socket's hang-up would.
  void Leave() { gone_ = true; }

 private:
  std::condition_variable changed_;
  std::atomic<bool> gone_{false};
};

struct Client {
  explicit Client(int connection) : caller{connection, &waiter} {}
  TestWaiter waiter;
  Caller caller;
};

class Vxi11GatewayTest : public ::testing::Test {
 protected:
  explicit Vxi11GatewayTest(bool instant = true) : gateway(analyzer, {instant}) {}
  int Link(Client& c, const char* name = "gpib0,16") {
    const auto r = gateway.CreateLink(c.caller, name, false, 0);
    EXPECT_EQ(r.error, 0) << name;
    return r.lid;
  }
  int Write(Client& c, int lid, std::string_view data, Access access = {VXI11_FLAG_END, 1000, 0}) {
    return gateway.Write(c.caller, lid, access, data).error;
  }
  Vxi11Gateway::ReadResult Read(Client& c, int lid, std::size_t size = 1000, std::optional<char> term = {},
                                Access access = {0, 1000, 0}) {
    return gateway.Read(c.caller, lid, access, size, term);
  }

  // Until a call of another link holds the bus (an empty write on lid
  // then times out; it changes nothing either way).
  void AwaitBusHeld(Client& c, int lid) {
    for (int i = 0; i < 10000; ++i) {
      if (Write(c, lid, "", {0, 1, 0}) == VXI11_IO_TIMEOUT) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the bus was never held";
  }
  // Aborts lid until the call it makes, running in call, has ended.
  template <typename T>
  T AbortUntilDone(int lid, std::future<T>& call) {
    for (int i = 0; i < 1000; ++i) {
      EXPECT_EQ(gateway.Abort(lid), VXI11_NO_ERROR);
      if (call.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) break;
    }
    return call.get();
  }

  sim::SimulatedAnalyzer analyzer{1};
  Vxi11Gateway gateway;
  Client a{1};
  Client b{2};
};

class Vxi11GatewayRealTimeTest : public Vxi11GatewayTest {
 protected:
  Vxi11GatewayRealTimeTest() : Vxi11GatewayTest(false) {}
};

TEST(Vxi11GatewayNames, NameTheDeviceOrTheInterface) {
  const struct {
    const char* name;
    int error;
    std::optional<adapter::BusAddress> device;
  } cases[] = {
      {"gpib0,16", VXI11_NO_ERROR, adapter::BusAddress{16, 0}},
      {"GPIB0,5", VXI11_NO_ERROR, adapter::BusAddress{5, 0}},
      {"gpib0,16,0", VXI11_NO_ERROR, adapter::BusAddress{16, 0x60}},
      {"gpib0,16,30", VXI11_NO_ERROR, adapter::BusAddress{16, 0x7E}},
      {"inst0", VXI11_NO_ERROR, adapter::BusAddress{16, 0}},
      {"gpib0", VXI11_NO_ERROR, std::nullopt},
      {"gpib0,31", VXI11_INVALID_ADDRESS, std::nullopt},
      {"gpib0,16,31", VXI11_INVALID_ADDRESS, std::nullopt},
      {"gpib0,", VXI11_DEVICE_NOT_ACCESSIBLE, std::nullopt},
      {"gpib0,x", VXI11_DEVICE_NOT_ACCESSIBLE, std::nullopt},
      {"gpib1,16", VXI11_DEVICE_NOT_ACCESSIBLE, std::nullopt},
      {"hpib,16", VXI11_DEVICE_NOT_ACCESSIBLE, std::nullopt},
      {"inst1", VXI11_DEVICE_NOT_ACCESSIBLE, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = Vxi11Gateway::TargetOf(c.name);
    EXPECT_EQ(target.error, c.error);
    if (c.error == VXI11_NO_ERROR) {
      EXPECT_EQ(target.device, c.device);
    }
  }
}

// Every reason that holds is reported; a read ending at EOI on the
// termination character is both END and CHR.
TEST_F(Vxi11GatewayTest, ReadsReportEveryReasonThatHolds) {
  const std::size_t idnSize = kIdn.size();
  const struct {
    const char* name;
    std::size_t requestSize;
    std::optional<char> term;
    std::string data;
    int reason;
  } cases[] = {
      {"to EOI", 1000, {}, kIdn, VXI11_REASON_END},
      {"to EOI on the termination character", 1000, '\n', kIdn, VXI11_REASON_END | VXI11_REASON_CHR},
      {"to the termination character", 1000, ',', "QUORLIN SIMULATED VNA,", VXI11_REASON_CHR},
      {"to the count", 10, {}, kIdn.substr(0, 10), VXI11_REASON_REQCNT},
      {"to the count at EOI", idnSize, {}, kIdn, VXI11_REASON_REQCNT | VXI11_REASON_END},
      {"to the count at EOI on the termination character", idnSize, '\n', kIdn,
       VXI11_REASON_REQCNT | VXI11_REASON_CHR | VXI11_REASON_END},
      {"to the count on the termination character", 22, ',', "QUORLIN SIMULATED VNA,",
       VXI11_REASON_REQCNT | VXI11_REASON_CHR},
      {"nothing asked for", 0, {}, "", VXI11_REASON_REQCNT},
  };
  const int lid = Link(a);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    analyzer.DeviceClear();
    ASSERT_EQ(Write(a, lid, "IDN?;"), VXI11_NO_ERROR);
    const auto r = Read(a, lid, c.requestSize, c.term);
    EXPECT_EQ(r.error, VXI11_NO_ERROR);
    EXPECT_EQ(r.data, c.data);
    EXPECT_EQ(r.reason, c.reason);
  }
}

TEST_F(Vxi11GatewayTest, AReadNobodyAnswersTimesOutAndTheClockMovesOn) {
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"nothing waits", "gpib0,16"},
      {"another address", "gpib0,5"},
      {"a secondary address the analyzer lacks", "gpib0,16,0"},
      {"the interface with nobody addressed to talk", "gpib0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int lid = Link(a, c.device);
    const auto before = analyzer.clock().Now();
    const auto r = Read(a, lid, 100, {}, {0, 3000, 0});
    EXPECT_EQ(r.error, VXI11_IO_TIMEOUT);
    EXPECT_EQ(r.reason, 0);
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(analyzer.clock().Now() - before, std::chrono::milliseconds(3000));
  }
}

TEST_F(Vxi11GatewayTest, WritesReachOnlyADeviceThatIsThere) {
  const struct {
    const char* name;
    const char* device;
    std::string data;
    int error;
    std::size_t size;
  } cases[] = {
      {"the analyzer", "gpib0,16", "POIN 51;", VXI11_NO_ERROR, 8},
      {"the analyzer as a LAN instrument", "inst0", "POIN 51;", VXI11_NO_ERROR, 8},
      {"nothing: no device action", "gpib0,16", "", VXI11_NO_ERROR, 0},
      {"another address", "gpib0,5", "POIN 51;", VXI11_DEVICE_NOT_ACCESSIBLE, 0},
      {"a secondary address", "gpib0,16,0", "POIN 51;", VXI11_DEVICE_NOT_ACCESSIBLE, 0},
      {"more than maxRecvSize", "gpib0,16", std::string(Vxi11Gateway::kMaxRecvSize + 1, ' '),
       VXI11_PARAMETER_ERROR, 0},
      {"the interface with no listener addressed", "gpib0", "POIN 51;", VXI11_IO_ERROR, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedAnalyzer fresh(1);
    Vxi11Gateway g(fresh, {true});
    const int lid = g.CreateLink(a.caller, c.device, false, 0).lid;
    const auto r = g.Write(a.caller, lid, {VXI11_FLAG_END, 1000, 0}, c.data);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.size, c.size);
    EXPECT_EQ(fresh.settings().points, c.size == 8 ? 51 : 201);
  }
}

// The END flag of a write is the analyzer's EOI: it ends a command that
// has no ';', and without it the command waits for more.
TEST_F(Vxi11GatewayTest, TheEndFlagEndsACommandWithoutItsSeparator) {
  const struct {
    const char* name;
    int flags;
    int points;
  } cases[] = {
      {"with END", VXI11_FLAG_END, 51},
      {"without END", 0, 201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedAnalyzer fresh(1);
    Vxi11Gateway g(fresh, {true});
    const int lid = g.CreateLink(a.caller, "gpib0,16", false, 0).lid;
    EXPECT_EQ(g.Write(a.caller, lid, {c.flags, 1000, 0}, "POIN 51").error, VXI11_NO_ERROR);
    EXPECT_EQ(fresh.settings().points, c.points);
  }
}

TEST_F(Vxi11GatewayTest, ALinkBelongsToItsConnection) {
  const int lid = Link(a);
  EXPECT_EQ(Write(b, lid, "IDN?;"), VXI11_INVALID_LINK);
  EXPECT_EQ(gateway.DestroyLink(b.caller, lid), VXI11_INVALID_LINK);
  EXPECT_EQ(gateway.Lock(b.caller, lid, 0, 0), VXI11_INVALID_LINK);
  EXPECT_EQ(Write(a, lid, "IDN?;"), VXI11_NO_ERROR);
  EXPECT_EQ(gateway.DestroyLink(a.caller, lid), VXI11_NO_ERROR);
  EXPECT_EQ(gateway.DestroyLink(a.caller, lid), VXI11_INVALID_LINK);
  EXPECT_EQ(gateway.Abort(lid), VXI11_INVALID_LINK);
}

// 300 clients that drop their connections without destroy_link leave no
// link behind: the 301st still gets one, and so do the next 256.
TEST_F(Vxi11GatewayTest, LinksGoWithTheirConnection) {
  for (int connection = 1; connection <= 300; ++connection) {
    Client c(connection);
    ASSERT_EQ(gateway.CreateLink(c.caller, "gpib0,16", false, 0).error, VXI11_NO_ERROR) << connection;
    ASSERT_EQ(gateway.CreateLink(c.caller, "inst0", false, 0).error, VXI11_NO_ERROR) << connection;
    gateway.ConnectionClosed(connection);
  }
  EXPECT_EQ(gateway.links(), 0u);
  for (std::size_t i = 0; i < Vxi11Gateway::kMaxLinks; ++i)
    ASSERT_EQ(gateway.CreateLink(a.caller, "gpib0,16", false, 0).error, VXI11_NO_ERROR) << i;
  EXPECT_EQ(gateway.CreateLink(b.caller, "gpib0,16", false, 0).error, VXI11_OUT_OF_RESOURCES);
  gateway.ConnectionClosed(a.caller.connection);
  EXPECT_EQ(gateway.CreateLink(b.caller, "gpib0,16", false, 0).error, VXI11_NO_ERROR);
}

TEST_F(Vxi11GatewayTest, LocksAnswerWithTheErrorsOfTheDescription) {
  const int mine = Link(a);
  const int theirs = Link(b, "inst0");  // the same device
  const int elsewhere = Link(b, "gpib0,5");
  const Access noWait{VXI11_FLAG_END, 1000, 0};
  const Access shortWait{VXI11_FLAG_END | VXI11_FLAG_WAITLOCK, 1000, 20};
  EXPECT_EQ(gateway.Unlock(a.caller, mine), VXI11_NO_LOCK_HELD);
  EXPECT_EQ(gateway.Lock(a.caller, mine, 0, 0), VXI11_NO_ERROR);
  EXPECT_TRUE(gateway.HoldsLock(mine));
  EXPECT_EQ(gateway.Lock(a.caller, mine, 0, 0), VXI11_DEVICE_LOCKED);  // this link has it already
  EXPECT_EQ(Write(b, theirs, "POIN 51;", noWait), VXI11_DEVICE_LOCKED);
  EXPECT_EQ(Write(b, theirs, "POIN 51;", shortWait), VXI11_DEVICE_LOCKED);
  EXPECT_EQ(gateway.ReadStatusByte(b.caller, theirs, noWait).error, VXI11_DEVICE_LOCKED);
  EXPECT_EQ(gateway.Clear(b.caller, theirs, noWait), VXI11_DEVICE_LOCKED);
  EXPECT_EQ(gateway.Lock(b.caller, theirs, VXI11_FLAG_WAITLOCK, 20), VXI11_DEVICE_LOCKED);
  EXPECT_EQ(gateway.Unlock(b.caller, theirs), VXI11_NO_LOCK_HELD);
  EXPECT_EQ(analyzer.settings().points, 201);
  // Another device is not locked, and the holder goes on as before.
  EXPECT_EQ(Write(b, elsewhere, "POIN 51;", noWait), VXI11_DEVICE_NOT_ACCESSIBLE);
  EXPECT_EQ(Write(a, mine, "POIN 51;", noWait), VXI11_NO_ERROR);
  EXPECT_EQ(gateway.Unlock(a.caller, mine), VXI11_NO_ERROR);
  EXPECT_EQ(Write(b, theirs, "POIN 101;", noWait), VXI11_NO_ERROR);
  EXPECT_EQ(analyzer.settings().points, 101);
  // Destroying the link frees its lock.
  EXPECT_EQ(gateway.Lock(b.caller, theirs, 0, 0), VXI11_NO_ERROR);
  EXPECT_EQ(gateway.DestroyLink(b.caller, theirs), VXI11_NO_ERROR);
  EXPECT_EQ(gateway.Lock(a.caller, mine, 0, 0), VXI11_NO_ERROR);
}

TEST_F(Vxi11GatewayTest, TheInterfaceLockCoversEveryDevice) {
  const int bus = Link(a, "gpib0");
  const int device = Link(b, "gpib0,16");
  const Access noWait{VXI11_FLAG_END, 1000, 0};
  EXPECT_EQ(gateway.Lock(b.caller, device, 0, 0), VXI11_NO_ERROR);
  EXPECT_EQ(gateway.Lock(a.caller, bus, 0, 0), VXI11_DEVICE_LOCKED);  // a device of it is another link's
  EXPECT_EQ(gateway.Unlock(b.caller, device), VXI11_NO_ERROR);
  EXPECT_EQ(gateway.Lock(a.caller, bus, 0, 0), VXI11_NO_ERROR);
  EXPECT_EQ(Write(b, device, "POIN 51;", noWait), VXI11_DEVICE_LOCKED);
  EXPECT_EQ(gateway.Lock(b.caller, device, 0, 0), VXI11_DEVICE_LOCKED);
  gateway.ConnectionClosed(a.caller.connection);
  EXPECT_EQ(Write(b, device, "POIN 51;", noWait), VXI11_NO_ERROR);
}

TEST_F(Vxi11GatewayTest, ACreateLinkThatLocksWaitsForTheLock) {
  const int held = Link(a);
  EXPECT_EQ(gateway.Lock(a.caller, held, 0, 0), VXI11_NO_ERROR);
  const auto refused = gateway.CreateLink(b.caller, "inst0", true, 20);
  EXPECT_EQ(refused.error, VXI11_DEVICE_LOCKED);
  EXPECT_EQ(gateway.links(), 1u);
  // Another device is free to lock at once.
  const auto other = gateway.CreateLink(b.caller, "gpib0,5", true, 0);
  EXPECT_EQ(other.error, VXI11_NO_ERROR);
  EXPECT_TRUE(gateway.HoldsLock(other.lid));
  auto waiting = std::async(std::launch::async, [&] { return gateway.CreateLink(b.caller, "inst0", true, kLong); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(gateway.Unlock(a.caller, held), VXI11_NO_ERROR);
  const auto got = waiting.get();
  EXPECT_EQ(got.error, VXI11_NO_ERROR);
  EXPECT_TRUE(gateway.HoldsLock(got.lid));
}

// A call that waits for a lock goes on as soon as it comes free, whichever
// way: unlocked, its link destroyed, its connection closed.
TEST_F(Vxi11GatewayTest, AWaitForTheLockEndsWhenItComesFree) {
  const struct {
    const char* name;
    void (*free)(Vxi11Gateway& gateway, const Caller& holder, int lid);
  } cases[] = {
      {"unlocked", [](Vxi11Gateway& g, const Caller& c, int lid) { EXPECT_EQ(g.Unlock(c, lid), 0); }},
      {"link destroyed", [](Vxi11Gateway& g, const Caller& c, int lid) { EXPECT_EQ(g.DestroyLink(c, lid), 0); }},
      {"connection closed", [](Vxi11Gateway& g, const Caller& c, int) { g.ConnectionClosed(c.connection); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int held = Link(a);
    const int waiter = Link(b);
    ASSERT_EQ(gateway.Lock(a.caller, held, 0, 0), VXI11_NO_ERROR);
    auto write = std::async(std::launch::async, [&] {
      return Write(b, waiter, "POIN 51;", {VXI11_FLAG_END | VXI11_FLAG_WAITLOCK, 1000, kLong});
    });
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    c.free(gateway, a.caller, held);
    EXPECT_EQ(write.get(), VXI11_NO_ERROR);
    gateway.ConnectionClosed(a.caller.connection);
    gateway.ConnectionClosed(b.caller.connection);
  }
}

TEST_F(Vxi11GatewayTest, StatusByteClearRemoteAndLocalReachTheAnalyzer) {
  const int lid = Link(a);
  const int absent = Link(a, "gpib0,5");
  const Access access{0, 1000, 0};
  EXPECT_EQ(gateway.ReadStatusByte(a.caller, lid, access).stb, 0);
  ASSERT_EQ(Write(a, lid, "IDN?;"), VXI11_NO_ERROR);
  EXPECT_TRUE(analyzer.remote());
  const auto waiting = gateway.ReadStatusByte(a.caller, lid, access);
  EXPECT_EQ(waiting.error, VXI11_NO_ERROR);
  EXPECT_EQ(waiting.stb, sim::SimulatedAnalyzer::kMessageAvailable);
  // A device clear drops the reply and a half command alike.
  EXPECT_EQ(gateway.Clear(a.caller, lid, access), VXI11_NO_ERROR);
  EXPECT_EQ(gateway.ReadStatusByte(a.caller, lid, access).stb, 0);
  ASSERT_EQ(Write(a, lid, "PO"), VXI11_NO_ERROR);
  EXPECT_EQ(gateway.Clear(a.caller, lid, access), VXI11_NO_ERROR);
  ASSERT_EQ(Write(a, lid, "IN?;"), VXI11_NO_ERROR);
  EXPECT_EQ(Read(a, lid).error, VXI11_IO_TIMEOUT);
  EXPECT_EQ(gateway.Local(a.caller, lid, access), VXI11_NO_ERROR);
  EXPECT_FALSE(analyzer.remote());
  EXPECT_EQ(gateway.Remote(a.caller, lid, access), VXI11_NO_ERROR);
  EXPECT_TRUE(analyzer.remote());
  EXPECT_EQ(gateway.Trigger(a.caller, lid, access), VXI11_NO_ERROR);
  // Nothing at the address: no listener takes the command, nobody answers a poll.
  EXPECT_EQ(gateway.Clear(a.caller, absent, access), VXI11_DEVICE_NOT_ACCESSIBLE);
  EXPECT_EQ(gateway.Trigger(a.caller, absent, access), VXI11_DEVICE_NOT_ACCESSIBLE);
  EXPECT_EQ(gateway.Remote(a.caller, absent, access), VXI11_DEVICE_NOT_ACCESSIBLE);
  EXPECT_EQ(gateway.Local(a.caller, absent, access), VXI11_DEVICE_NOT_ACCESSIBLE);
  EXPECT_EQ(gateway.ReadStatusByte(a.caller, absent, access).error, VXI11_IO_TIMEOUT);
  EXPECT_EQ(gateway.Docmd(a.caller, lid, access, VXI11_DOCMD_SEND_COMMAND, true, 1, "?").error,
            VXI11_OPERATION_NOT_SUPPORTED);
  EXPECT_EQ(gateway.EnableSrq(a.caller, lid, true, "handle"), VXI11_NO_ERROR);
  EXPECT_EQ(gateway.EnableSrq(a.caller, lid, false, ""), VXI11_NO_ERROR);
}

// The interface link drives the bus as a controller program would.
TEST_F(Vxi11GatewayTest, TheInterfaceLinkAddressesAndCommandsTheBus) {
  const int bus = Link(a, "gpib0");
  const Access access{VXI11_FLAG_END, 1000, 0};
  const auto command = [&](std::string_view bytes) {
    return gateway.Docmd(a.caller, bus, access, VXI11_DOCMD_SEND_COMMAND, true, 1, bytes);
  };
  const auto status = [&](int which) {
    const auto r = gateway.Docmd(a.caller, bus, access, VXI11_DOCMD_BUS_STATUS, true, 2,
                                 std::string{0, static_cast<char>(which)});
    EXPECT_EQ(r.error, VXI11_NO_ERROR) << which;
    return r.data.size() == 2 ? (static_cast<unsigned char>(r.data[0]) << 8) | static_cast<unsigned char>(r.data[1])
                              : -1;
  };
  EXPECT_EQ(status(1), 1);  // REN
  EXPECT_EQ(status(4), 1);  // system controller
  EXPECT_EQ(status(8), 0);  // its address
  // UNL, MTA 0 (itself), MLA 16: then the data goes to the analyzer.
  const auto sent = command("\x3F\x40\x30");
  EXPECT_EQ(sent.error, VXI11_NO_ERROR);
  EXPECT_EQ(sent.data, "\x3F\x40\x30");
  EXPECT_EQ(status(6), 1);  // it talks
  EXPECT_EQ(status(3), 1);  // the analyzer listens
  EXPECT_EQ(gateway.Write(a.caller, bus, access, "IDN?;").error, VXI11_NO_ERROR);
  // UNL, MLA 0, MTA 16: the analyzer talks.
  EXPECT_EQ(command("\x3F\x20\x50").error, VXI11_NO_ERROR);
  EXPECT_EQ(status(7), 1);
  const auto idn = Read(a, bus, 1000, '\n');
  EXPECT_EQ(idn.data, kIdn);
  EXPECT_EQ(idn.reason, VXI11_REASON_END | VXI11_REASON_CHR);
  // MLA 16, SDC: a selected device clear.
  ASSERT_EQ(command("\x3F\x40\x30").error, VXI11_NO_ERROR);
  ASSERT_EQ(gateway.Write(a.caller, bus, access, "IDN?;").error, VXI11_NO_ERROR);
  EXPECT_EQ(command("\x04").error, VXI11_NO_ERROR);
  EXPECT_FALSE(analyzer.ReplyWaiting());
  // GTL to the analyzer, and no REN: every device local.
  EXPECT_TRUE(analyzer.remote());
  EXPECT_EQ(command("\x01").error, VXI11_NO_ERROR);
  EXPECT_FALSE(analyzer.remote());
  ASSERT_EQ(gateway.Write(a.caller, bus, access, "POIN?;").error, VXI11_NO_ERROR);
  EXPECT_EQ(gateway.Local(a.caller, bus, access), VXI11_NO_ERROR);
  EXPECT_FALSE(analyzer.remote());
  EXPECT_EQ(status(1), 0);
  EXPECT_EQ(gateway.Remote(a.caller, bus, access), VXI11_NO_ERROR);
  EXPECT_EQ(status(1), 1);
  // DCL through device_clear; IFC unaddresses everybody.
  EXPECT_EQ(gateway.Clear(a.caller, bus, access), VXI11_NO_ERROR);
  EXPECT_FALSE(analyzer.ReplyWaiting());
  EXPECT_EQ(gateway.Docmd(a.caller, bus, access, VXI11_DOCMD_IFC_CONTROL, true, 0, "").error, VXI11_NO_ERROR);
  EXPECT_EQ(status(3), 0);
  EXPECT_EQ(gateway.Write(a.caller, bus, access, "IDN?;").error, VXI11_IO_ERROR);
  // Its own address, in either byte order.
  EXPECT_EQ(gateway.Docmd(a.caller, bus, access, VXI11_DOCMD_BUS_ADDRESS, false, 2, std::string{5, 0}).error,
            VXI11_NO_ERROR);
  EXPECT_EQ(status(8), 5);
  EXPECT_EQ(gateway.ReadStatusByte(a.caller, bus, access).error, VXI11_OPERATION_NOT_SUPPORTED);
}

TEST_F(Vxi11GatewayTest, DocmdRefusesWhatTheInterfaceCannotDo) {
  const int bus = Link(a, "gpib0");
  const Access access{0, 1000, 0};
  const struct {
    const char* name;
    int command;
    int dataSize;
    std::string data;
    int error;
  } cases[] = {
      {"pass control", VXI11_DOCMD_PASS_CONTROL, 2, std::string{0, 5}, VXI11_OPERATION_NOT_SUPPORTED},
      {"an unknown command", 0x020005, 2, std::string{0, 1}, VXI11_OPERATION_NOT_SUPPORTED},
      {"send command in 16-bit items", VXI11_DOCMD_SEND_COMMAND, 2, std::string{0, 0x3F}, VXI11_PARAMETER_ERROR},
      {"bus status beyond the last", VXI11_DOCMD_BUS_STATUS, 2, std::string{0, 9}, VXI11_PARAMETER_ERROR},
      {"bus status of no state", VXI11_DOCMD_BUS_STATUS, 2, std::string{0, 0}, VXI11_PARAMETER_ERROR},
      {"bus status in bytes", VXI11_DOCMD_BUS_STATUS, 1, std::string{1}, VXI11_PARAMETER_ERROR},
      {"REN control without a value", VXI11_DOCMD_REN_CONTROL, 2, "", VXI11_PARAMETER_ERROR},
      {"an address beyond 30", VXI11_DOCMD_BUS_ADDRESS, 2, std::string{0, 31}, VXI11_PARAMETER_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gateway.Docmd(a.caller, bus, access, c.command, true, c.dataSize, c.data).error, c.error);
  }
}

// A read the analyzer never answers keeps the bus for its timeout, in real
// time; device_abort ends it, and then the bus is free again.
TEST_F(Vxi11GatewayRealTimeTest, AWaitingReadKeepsTheBusUntilAborted) {
  const int reader = Link(a);
  const int writer = Link(b);
  auto read = std::async(std::launch::async, [&] { return Read(a, reader, 100, {}, {0, kLong, 0}); });
  AwaitBusHeld(b, writer);
  // The bus is taken: another link's write waits out its own timeout.
  EXPECT_EQ(Write(b, writer, "POIN 51;", {VXI11_FLAG_END, 20, 0}), VXI11_IO_TIMEOUT);
  EXPECT_EQ(gateway.Abort(writer), VXI11_NO_ERROR);  // nothing of its own waits
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  const auto r = AbortUntilDone(reader, read);
  EXPECT_EQ(r.error, VXI11_ABORT);
  EXPECT_EQ(r.data, "");
  EXPECT_EQ(Write(b, writer, "POIN 51;", {VXI11_FLAG_END, 20, 0}), VXI11_NO_ERROR);
  EXPECT_EQ(analyzer.settings().points, 51);
}

// A client killed in the middle of a read: its call ends as soon as its
// connection is seen gone, and the call that waited for the bus goes on.
TEST_F(Vxi11GatewayRealTimeTest, AClientThatGoesAwayFreesTheBus) {
  const int reader = Link(a);
  const int writer = Link(b);
  auto read = std::async(std::launch::async, [&] { return Read(a, reader, 100, {}, {0, kLong, 0}); });
  AwaitBusHeld(b, writer);
  auto write = std::async(std::launch::async, [&] { return Write(b, writer, "POIN 51;", {VXI11_FLAG_END, kLong, 0}); });
  EXPECT_EQ(write.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  a.waiter.Leave();
  EXPECT_EQ(read.get().error, VXI11_ABORT);
  EXPECT_EQ(write.get(), VXI11_NO_ERROR);
  EXPECT_EQ(analyzer.settings().points, 51);
  gateway.ConnectionClosed(a.caller.connection);
  EXPECT_EQ(gateway.links(), 1u);
}

// A lock taken while a call waits for the bus holds that call off once the
// bus is free: without waitlock it is refused, with it it waits for the lock.
TEST_F(Vxi11GatewayRealTimeTest, ALockTakenDuringTheBusWaitHoldsTheCallOff) {
  for (const bool waitLock : {false, true}) {
    SCOPED_TRACE(waitLock ? "waitlock" : "no waitlock");
    const int reader = Link(a);
    const int locker = Link(a);
    const int writer = Link(b);
    auto read = std::async(std::launch::async, [&] { return Read(a, reader, 100, {}, {0, kLong, 0}); });
    AwaitBusHeld(b, writer);
    const int flags = VXI11_FLAG_END | (waitLock ? VXI11_FLAG_WAITLOCK : 0);
    auto write = std::async(std::launch::async, [&] { return Write(b, writer, "POIN 51;", {flags, kLong, 100}); });
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    ASSERT_EQ(gateway.Lock(a.caller, locker, 0, 0), VXI11_NO_ERROR);
    EXPECT_EQ(AbortUntilDone(reader, read).error, VXI11_ABORT);
    EXPECT_EQ(write.get(), VXI11_DEVICE_LOCKED);
    EXPECT_EQ(analyzer.settings().points, 201) << "the write reached a device another link had locked";
    EXPECT_EQ(gateway.Unlock(a.caller, locker), VXI11_NO_ERROR);
  }
}

TEST_F(Vxi11GatewayRealTimeTest, AbortEndsALockWait) {
  const int held = Link(a);
  const int waiter = Link(b);
  ASSERT_EQ(gateway.Lock(a.caller, held, 0, 0), VXI11_NO_ERROR);
  auto lock = std::async(std::launch::async, [&] { return gateway.Lock(b.caller, waiter, VXI11_FLAG_WAITLOCK, kLong); });
  EXPECT_EQ(AbortUntilDone(waiter, lock), VXI11_ABORT);
  EXPECT_TRUE(gateway.HoldsLock(held));
  EXPECT_FALSE(gateway.HoldsLock(waiter));
}

}  // namespace
}  // namespace quorlin::test
