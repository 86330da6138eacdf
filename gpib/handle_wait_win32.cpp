/*
 * Waits on a handle and, if there is one, a stop event, going round again after wake-ups that
 * settle nothing. ContinueAfter then turns the outcome into the fields of a stream result.
 */
#include <windows.h>

#include "gpib/handle_wait_win32.h"
#include "gpib/stop_signal.h"

namespace quorlin::gpib {

Wake WaitForHandle(void* ready, const StopSignal* stop, std::optional<SteadyTime> deadline, int& error) {
  bool watchStop = stop != nullptr && stop->waitEvent() != nullptr;
  for (;;) {
    if (stop != nullptr && stop->requested()) return Wake::kStopped;
    // The lowest signalled index is reported, so ready wins when both are set during the wait.
    const HANDLE handles[2] = {ready, watchStop ? stop->waitEvent() : nullptr};
    const int ms = PollTimeout(deadline);
    const DWORD woken = WaitForMultipleObjects(watchStop ? 2 : 1, handles, FALSE, ms < 0 ? INFINITE : static_cast<DWORD>(ms));
    if (woken == WAIT_OBJECT_0) return Wake::kReady;
    if (woken == WAIT_OBJECT_0 + 1) {
      // An event left set by a request already cleared must not spin this loop.
      if (!stop->requested()) watchStop = false;
      continue;
    }
    if (woken == WAIT_TIMEOUT) {
      // A wait that ended short of the deadline is no timeout; the next round computes what is
      // left.
      if (deadline && std::chrono::steady_clock::now() < *deadline) continue;
      return Wake::kTimedOut;
    }
    error = static_cast<int>(GetLastError());
    return Wake::kFailed;
  }
}

bool ContinueAfter(Wake wake, StreamResult& r) {
  switch (wake) {
    case Wake::kReady:
      return true;
    case Wake::kStopped:
      r.stopped = true;
      return false;
    case Wake::kTimedOut:
      r.timedOut = true;
      return false;
    case Wake::kFailed:
      return false;
  }
  // Each enumerator returns above; this line answers for a value outside them.
  return false;
}

}  // namespace quorlin::gpib
