#pragma once
// A stop request shared between the thread that runs bus calls and whoever
// may want them to end: another thread, or a signal handler (on Windows the
// console's control handler, which runs on a thread of its own). A bus that
// waits in a poll loop watches waitFd() beside its own descriptor; on
// Windows it waits on waitEvent() beside its own handle.
//
// The calling thread may hold a stop off for a step that must not be cut
// (a block half sent leaves the instrument waiting for its rest): a request
// that comes while it is held waits, unseen by requested() and waitFd() (waitEvent()),
// until the hold ends, and then takes effect.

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
  bool requested() const { return (state_.load(std::memory_order_acquire) & kRequested) != 0; }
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

  // From the thread that makes the calls, not nested: a request from now on
  // waits for Release. One that came before stays in effect.
  void Hold();
  void Release();
  // A request came during the hold and waits for its end.
  bool waiting() const { return (state_.load(std::memory_order_acquire) & kWaiting) != 0; }

 private:
  static constexpr unsigned kRequested = 1;
  static constexpr unsigned kHeld = 2;
  static constexpr unsigned kWaiting = 4;
  // One word, changed by compare-and-swap, so a request that races the end
  // of a hold is never lost; lock-free, as a signal handler needs.
  std::atomic<unsigned> state_{0};
#ifdef _WIN32
  void* event_ = nullptr;
#else
  int readFd_ = -1;
  int writeFd_ = -1;
#endif
  // Makes waitFd() readable (on Windows sets waitEvent()).
  void Wake();
};

// Holds stop off for its lifetime (null: nothing to hold).
class StopHold {
 public:
  explicit StopHold(StopSignal* stop) : stop_(stop) {
    if (stop_) stop_->Hold();
  }
  ~StopHold() {
    if (stop_) stop_->Release();
  }
  StopHold(const StopHold&) = delete;
  StopHold& operator=(const StopHold&) = delete;
  // A stop came during the hold and takes effect when it ends.
  bool stopWaiting() const { return stop_ && stop_->waiting(); }

 private:
  StopSignal* stop_;
};

}  // namespace quorlin::gpib
