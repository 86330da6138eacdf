#pragma once
// How a call that has to wait (for a lock, for the bus, out a timeout) does
// it: whoever changes what it waits for wakes it, and it notices its own
// client going away meanwhile, so a dead client's call holds nothing for
// long.

#include <chrono>
#include <mutex>

namespace quorlin::adapter {

using SteadyTime = std::chrono::steady_clock::time_point;

class CallWaiter {
 public:
  virtual ~CallWaiter() = default;
  // With lock held: releases it, waits until Wake or deadline, takes it
  // again. False when the caller's client has gone.
  virtual bool Wait(std::unique_lock<std::mutex>& lock, SteadyTime deadline) = 0;
  // Any thread, with the waiter's lock held.
  virtual void Wake() = 0;
};

}  // namespace quorlin::adapter
