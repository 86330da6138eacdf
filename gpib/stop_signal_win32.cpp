/*
 * Backs the stop signal with a manual-reset event, which stays set for later waits until Reset
 * clears it.
 */
#include <windows.h>

#include <algorithm>

#include "gpib/stop_signal.h"

namespace quorlin::gpib {

StopSignal::StopSignal() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

StopSignal::~StopSignal() {
  if (event_ != nullptr) CloseHandle(event_);
}

void StopSignal::Wake() {
  if (event_ != nullptr) SetEvent(event_);
}

void StopSignal::Reset() {
  state_.store(0, std::memory_order_release);
  if (event_ != nullptr) ResetEvent(event_);
}

bool StopSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
  for (;;) {
    if (requested()) return false;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    // Rounded up, so that a remainder below 1 ms does not become a wait of 0 and a busy loop. The
    // cap ends a long wait early; the loop then looks at the deadline again.
    const auto ms = static_cast<DWORD>(
        std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1000000));
    if (event_ != nullptr)
      WaitForSingleObject(event_, ms);
    else
      Sleep(ms);
  }
}

}  // namespace quorlin::gpib
