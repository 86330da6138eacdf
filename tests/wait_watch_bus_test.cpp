// The wait watch: another thread sees a read under way, since when, and the
// timeout its descriptor was given; calls and status pass unchanged.

#include "gpib/wait_watch_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gpib/status.h"
#include "gpib/timeout.h"
#include "support/recording_bus.h"

namespace quorlin::test {
namespace {

// Holds each read until released, as a slow instrument does.
class HeldRead : public RecordingBus {
 public:
  std::atomic<bool> reading{false};
  std::atomic<bool> release{false};
  int ibrd(int ud, void* buffer, long count) override {
    reading = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    reading = false;
    release = false;
    return RecordingBus::ibrd(ud, buffer, count);
  }
};

TEST(WaitWatchBus, ShowsAReadUnderWayWithItsDescriptorsTimeout) {
  HeldRead inner;
  inner.Answer("IDN?;", "X\n");
  gpib::WaitWatchBus watch(inner);
  EXPECT_FALSE(watch.current());
  const int ud = watch.ibdev(0, 16, 0, gpib::kT30s, 1, 0);
  const auto read = [&](std::optional<std::chrono::microseconds> expected) {
    watch.ibwrt(ud, "IDN?;", 5);
    const auto before = gpib::WaitWatchBus::Clock::now();
    std::thread caller([&] {
      char buffer[16];
      watch.ibrd(ud, buffer, sizeof buffer);
    });
    while (!inner.reading) std::this_thread::yield();
    const std::optional<gpib::WaitWatchBus::Wait> wait = watch.current();
    ASSERT_TRUE(wait);
    EXPECT_GE(wait->since, before);
    EXPECT_EQ(wait->timeout, expected);
    inner.release = true;
    caller.join();
    EXPECT_FALSE(watch.current());
    // Forwarded unchanged.
    EXPECT_EQ(watch.status().ibsta, inner.status().ibsta);
    EXPECT_EQ(watch.status().ibcntl, 2);
  };
  read(std::chrono::seconds(30));
  // A timeout raised for a long wait is what the next read is given.
  watch.ibconfig(ud, gpib::IbcTMO, 16);
  read(std::chrono::seconds(300));
  // TNONE waits for ever: no timeout to count down.
  watch.ibconfig(ud, gpib::IbcTMO, 0);
  read(std::nullopt);
}

}  // namespace
}  // namespace quorlin::test
