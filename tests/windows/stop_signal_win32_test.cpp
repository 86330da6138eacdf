// The stop on Windows: an event that wakes every wait, from any thread, as
// the console's control handler sets it.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gpib/handle_wait_win32.h"
#include "gpib/stop_signal.h"

namespace quorlin::test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(StopSignalWin32Test, ARequestFromAnotherThreadEndsAWait) {
  gpib::StopSignal stop;
  const auto start = Clock::now();
  std::thread other([&] {
    std::this_thread::sleep_for(milliseconds(50));
    stop.Request();
  });
  // False means a stop ended the wait, true that the deadline passed. The stop comes after 50 ms
  // against a 30 s deadline, so finishing within 10 s shows that the request woke the wait.
  EXPECT_FALSE(stop.WaitUntil(start + std::chrono::seconds(30)));
  other.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  // Waking does not use the request up: it stays pending and ends later waits too, until Reset
  // clears it.
  EXPECT_FALSE(stop.WaitUntil(Clock::now() + std::chrono::seconds(30))) << "a pending request waits at once";
  stop.Reset();
  EXPECT_TRUE(stop.WaitUntil(Clock::now() + milliseconds(20)));
  EXPECT_EQ(WaitForSingleObject(stop.waitEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "Reset left the event set";
}

TEST(StopSignalWin32Test, ARequestDuringAHoldSetsTheEventWhenTheHoldEnds) {
  gpib::StopSignal stop;
  {
    gpib::StopHold hold(&stop);
    stop.Request();
    // While the hold lives, the request shows only through the hold. The signal itself reads as
    // not requested, and WaitUntil runs to its deadline and returns true. The closing brace ends
    // the hold and passes the request on.
    EXPECT_TRUE(hold.stopWaiting());
    EXPECT_FALSE(stop.requested());
    EXPECT_EQ(WaitForSingleObject(stop.waitEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the hold let a wait see it";
    EXPECT_TRUE(stop.WaitUntil(Clock::now() + milliseconds(20)));
  }
  EXPECT_TRUE(stop.requested());
  EXPECT_EQ(WaitForSingleObject(stop.waitEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the request was lost";
  EXPECT_FALSE(stop.WaitUntil(Clock::now() + std::chrono::seconds(30)));
}

TEST(StopSignalWin32Test, HandleWaitsEndOnTheHandleTheDeadlineOrTheStop) {
  gpib::StopSignal stop;
  // Manual reset, so a wait that finds the event set leaves it set. ResetEvent has to clear it
  // before the next wait can depend on the stop alone.
  const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(ready, nullptr);
  int error = 0;
  EXPECT_EQ(gpib::WaitForHandle(ready, &stop, Clock::now() + milliseconds(20), error), gpib::Wake::kTimedOut);
  SetEvent(ready);
  EXPECT_EQ(gpib::WaitForHandle(ready, &stop, std::nullopt, error), gpib::Wake::kReady);
  ResetEvent(ready);
  std::thread other([&] {
    std::this_thread::sleep_for(milliseconds(50));
    stop.Request();
  });
  EXPECT_EQ(gpib::WaitForHandle(ready, &stop, std::nullopt, error), gpib::Wake::kStopped);
  other.join();
  // Requested already: at once, even with the handle signalled.
  SetEvent(ready);
  EXPECT_EQ(gpib::WaitForHandle(ready, &stop, std::nullopt, error), gpib::Wake::kStopped);
  EXPECT_EQ(error, 0);
  CloseHandle(ready);
}

}  // namespace
}  // namespace quorlin::test
