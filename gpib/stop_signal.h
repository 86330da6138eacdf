#pragma once
// A stop request shared between the thread that runs bus calls and whoever
// may want them to end: another thread, or a signal handler. A bus that
// waits in a poll loop watches waitFd() beside its own descriptor.

#include <atomic>

namespace quorlin::gpib {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Safe from any thread and from a signal handler; repeats are harmless.
  void Request();
  bool requested() const { return requested_.load(std::memory_order_acquire); }
  // Clears the request for the next job; only while no call waits on it.
  void Reset();
  // Readable from the first Request until Reset; -1 when no descriptor could be made
  // (then only requested() tells, and waiting calls run to their own end).
  int waitFd() const { return readFd_; }

 private:
  std::atomic<bool> requested_{false};
  int readFd_ = -1;
  int writeFd_ = -1;
};

}  // namespace quorlin::gpib
