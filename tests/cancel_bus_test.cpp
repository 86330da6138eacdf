// The stop decorator: calls pass unchanged until a stop, then only the
// go-to-local reaches the bus.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/opened_bus.h"
#include "gpib/cancel_bus.h"
#include "simulator/sim_bus.h"
#include "gpib/status.h"
#include "gpib/stop_signal.h"
#include "gpib/timeout.h"
#include "gpib/vxi11/vxi11_bus.h"
#include "support/recording_bus.h"

namespace quorlin::test {
namespace {

using gpib::CancelBus;
using gpib::StopSignal;

// Wraps one bus in another and checks what gets through, first with a recording bus inside, then
// with the simulator and the gateway transport. A table of calls lets one test take each call
// through three phases: before a stop, during it and after the reset. The opened-bus test adds a
// change of transport under a pointer the caller keeps. The last tests take the stop signal alone
// and look at its flag and its descriptor separately, because a request has to show in both and a
// reset has to clear both.
struct CallCase {
  const char* name;
  std::function<int(gpib::Bus&)> call;
  bool passesAfterStop;
};

std::vector<CallCase> Calls() {
  // Static because the ibrd lambda runs after this function has returned; a static needs no
  // capture.
  static char buffer[16];
  // ibonl stands here twice because its argument decides: after a stop, 1 is refused and 0 still
  // passes.
  return {
      {"ibdev", [](gpib::Bus& b) { return b.ibdev(0, 16, 0, gpib::kT30s, 0, 0); }, false},
      {"ibconfig", [](gpib::Bus& b) { return b.ibconfig(16, gpib::IbcEOT, 0); }, false},
      {"ibwrt", [](gpib::Bus& b) { return b.ibwrt(16, "IDN?;", 5); }, false},
      {"ibrd", [](gpib::Bus& b) { return b.ibrd(16, buffer, sizeof buffer); }, false},
      {"ibloc", [](gpib::Bus& b) { return b.ibloc(16); }, true},
      {"ibonl", [](gpib::Bus& b) { return b.ibonl(16, 1); }, false},
      {"ibonl", [](gpib::Bus& b) { return b.ibonl(16, 0); }, true},
  };
}

TEST(CancelBus, EveryCallButTheGoToLocalIsRefusedAfterAStop) {
  for (const CallCase& c : Calls()) {
    SCOPED_TRACE(c.name);
    RecordingBus inner;
    inner.Answer("IDN?;", "X\n");
    StopSignal stop;
    CancelBus bus(inner, stop);
    EXPECT_FALSE(bus.wakeable());

    c.call(bus);
    // The whole list is compared, so a call forwarded twice fails like one not forwarded.
    ASSERT_EQ(inner.CallNames(), std::vector<std::string>{c.name});
    EXPECT_EQ(bus.status().ibsta, inner.status().ibsta);
    EXPECT_EQ(bus.status().ibcntl, inner.status().ibcntl);

    stop.Request();
    stop.Request();  // a second request changes nothing
    // Without this the list would still hold the call made before the stop, and a refusal could
    // not be told from a pass.
    inner.ClearCalls();
    c.call(bus);
    const int ibsta = bus.status().ibsta;
    if (c.passesAfterStop) {
      EXPECT_EQ(inner.CallNames(), std::vector<std::string>{c.name});
      EXPECT_EQ(ibsta, inner.status().ibsta);
    } else {
      EXPECT_TRUE(inner.calls().empty());
      // Equal to the names for ERR alone, so the refusal shows no further status bit by name.
      // Names rather than numbers make a failure readable.
      EXPECT_EQ(gpib::StatusBitNames(ibsta), gpib::StatusBitNames(gpib::ERR));
      EXPECT_EQ(gpib::ErrorCodeName(bus.status().iberr), gpib::ErrorCodeName(gpib::EABO));
      EXPECT_EQ(bus.status().ibcntl, 0);
    }

    // The next job starts afresh.
    stop.Reset();
    inner.ClearCalls();
    c.call(bus);
    EXPECT_EQ(inner.CallNames(), std::vector<std::string>{c.name});
  }
}

TEST(CancelBus, RefusedOpenReturnsNoDescriptor) {
  RecordingBus inner;
  StopSignal stop;
  CancelBus bus(inner, stop);
  stop.Request();
  EXPECT_EQ(bus.ibdev(0, 16, 0, gpib::kT30s, 0, 0), -1);
}

TEST(CancelBus, KnowsWhetherTheTransportCanBeWoken) {
  sim::SimBus sim;
  StopSignal stop;
  // The same decorator answers differently for different inner buses, so the answer has to come
  // from the transport.
  EXPECT_TRUE(CancelBus(sim, stop).wakeable());
  RecordingBus recording;
  EXPECT_FALSE(CancelBus(recording, stop).wakeable());
  // Through the gateway's abort channel; nothing is connected yet.
  gpib::Vxi11Bus vxi11(gpib::Vxi11Config{"127.0.0.1", std::nullopt, 1});
  EXPECT_TRUE(CancelBus(vxi11, stop).wakeable());
}

// A new bus string moves the same stoppable bus to a new transport, or keeps the old one.
TEST(OpenedBus, SwitchingKeepsTheBusTheDriverHoldsAndItsStop) {
  // Declared before the bus whose callback writes to it, so it is destroyed after that bus.
  std::vector<std::string> trace;
  auto made = OpenedBus::Open("sim:nolistener", [&](const std::string& line) { trace.push_back(line); });
  ASSERT_TRUE(made) << made.failure().text;
  const std::unique_ptr<OpenedBus>& opened = *made;
  // The address a driver would keep; it must stay valid across a switch.
  gpib::Bus* const held = &opened->bus();
  const auto writeStatus = [&] {
    const int ud = opened->bus().ibdev(0, 16, 0, gpib::kT30s, 0, 0);
    opened->bus().ibwrt(ud, "IDN?;", 5);
    return opened->bus().status();
  };
  EXPECT_EQ(gpib::ErrorCodeName(writeStatus().iberr), gpib::ErrorCodeName(gpib::ENOL));

  const Result<void> bogus = opened->Switch("bogus");
  ASSERT_FALSE(bogus);
  EXPECT_NE(bogus.failure().text.find("bogus"), std::string::npos) << bogus.failure().text;
  EXPECT_EQ(gpib::ErrorCodeName(writeStatus().iberr), gpib::ErrorCodeName(gpib::ENOL)) << "the old bus stays";

  ASSERT_TRUE(opened->Switch("sim"));
  EXPECT_EQ(&opened->bus(), held);
  EXPECT_EQ(writeStatus().ibsta & gpib::ERR, 0);
  EXPECT_TRUE(opened->wakeable());
  // Three runs of writeStatus so far, each an ibdev and an ibwrt, make 3 x 2 = 6 lines.
  EXPECT_EQ(trace.size(), 6u) << "the trace follows the new transport";

  opened->stop().Request();
  EXPECT_EQ(gpib::ErrorCodeName(writeStatus().iberr), gpib::ErrorCodeName(gpib::EABO));
  EXPECT_EQ(trace.size(), 6u) << "nothing reached the transport after the stop";
}

TEST(StopSignal, ItsDescriptorIsReadableFromTheRequestUntilTheReset) {
  StopSignal stop;
  ASSERT_GE(stop.waitFd(), 0);
  char byte = 0;
  EXPECT_LT(read(stop.waitFd(), &byte, 1), 0);  // non-blocking and empty
  EXPECT_FALSE(stop.requested());
  stop.Request();
  EXPECT_TRUE(stop.requested());
  stop.Reset();
  EXPECT_FALSE(stop.requested());
  // The byte of the request was not read here, so Reset itself must have emptied the descriptor.
  EXPECT_LT(read(stop.waitFd(), &byte, 1), 0);
}

// A request during a hold is neither seen nor wakes anything until the hold
// ends; one from before the hold stays in effect through it.
TEST(StopSignal, AHoldKeepsARequestWaitingUntilItEnds) {
  StopSignal stop;
  char byte = 0;
  {
    gpib::StopHold hold(&stop);
    stop.Request();
    EXPECT_FALSE(stop.requested());
    EXPECT_TRUE(stop.waiting());
    EXPECT_TRUE(hold.stopWaiting());
    EXPECT_LT(read(stop.waitFd(), &byte, 1), 0) << "nothing wakes a call in the hold";
  }
  // The hold's destructor has run at the closing brace and turned the waiting request into an
  // effective one.
  EXPECT_TRUE(stop.requested());
  EXPECT_FALSE(stop.waiting());
  EXPECT_EQ(read(stop.waitFd(), &byte, 1), 1);

  // The read above already took the byte, so this reset must also cope with an empty descriptor.
  stop.Reset();
  {
    gpib::StopHold hold(&stop);
    EXPECT_FALSE(hold.stopWaiting());
  }
  EXPECT_FALSE(stop.requested()) << "a hold without a request leaves none";

  stop.Request();
  {
    gpib::StopHold hold(&stop);
    EXPECT_TRUE(stop.requested());
    // Counts only requests made during the hold; the earlier one already shows as requested.
    EXPECT_FALSE(hold.stopWaiting());
  }
  EXPECT_TRUE(stop.requested());
}

}  // namespace
}  // namespace quorlin::test
