#pragma once
// A tick once a period from a thread of its own, so that a countdown can be
// redrawn while the job's thread is blocked in a bus call or a wait. It
// touches no bus: the one-thread-per-bus rule holds. The function it calls
// must be safe on that thread; it is never called after Stop has returned.

#include <chrono>
#include <functional>
#include <memory>

namespace quorlin {

class Ticker {
 public:
  virtual ~Ticker() = default;
  // Calls tick once a period from now on until Stop; a running tick stops first.
  virtual void Start(std::function<void()> tick) = 0;
  // Returns once no tick runs and none will; harmless when not started.
  virtual void Stop() = 0;
};

// A thread per Start, waiting period between ticks.
std::shared_ptr<Ticker> MakeThreadTicker(std::chrono::milliseconds period = std::chrono::seconds(1));

}  // namespace quorlin
