#pragma once
// A stop request shared between the thread that runs bus calls and whoever
// may want them to end: another thread, or a signal handler (on Windows the
// console's control handler, which runs on a thread of its own). A bus that
// waits in a poll loop watches waitFd() beside its own descriptor; on
// Windows it waits on waitEvent() beside its own handle.

#include <atomic>
#include <chrono>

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
  // Sleeps until deadline unless a request comes first: true when the
  // deadline was reached, false for a request (at once if one is pending).
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;
#ifdef _WIN32
  // A manual-reset event, set from the first Request until Reset; null when
  // none could be made (then only requested() tells, and waiting calls run
  // to their own end).
  void* waitEvent() const { return event_; }
#else
  // Readable from the first Request until Reset; -1 when no descriptor could be made
  // (then only requested() tells, and waiting calls run to their own end).
  int waitFd() const { return readFd_; }
#endif

 private:
  std::atomic<bool> requested_{false};
#ifdef _WIN32
  void* event_ = nullptr;
#else
  int readFd_ = -1;
  int writeFd_ = -1;
#endif
};

}  // namespace quorlin::gpib
