/*
 * Moves one state word by compare-and-swap and wakes waiters on the step that lets a request take
 * effect.
 */
#include "gpib/stop_signal.h"

namespace quorlin::gpib {

void StopSignal::Request() {
  unsigned s = state_.load(std::memory_order_acquire);
  unsigned next = 0;
  do {
    next = (s & kHeld) != 0 && (s & kRequested) == 0 ? s | kWaiting : s | kRequested;
  } while (!state_.compare_exchange_weak(s, next, std::memory_order_acq_rel, std::memory_order_acquire));
  if ((next & kRequested) != 0) Wake();
}

void StopSignal::Hold() { state_.fetch_or(kHeld, std::memory_order_acq_rel); }

void StopSignal::Release() {
  unsigned s = state_.load(std::memory_order_acquire);
  unsigned next = 0;
  do {
    // Held and waiting (6) becomes requested (1); held alone (2) becomes 0; a request older than
    // the hold (3) stays 1.
    next = (s & ~(kHeld | kWaiting)) | ((s & kWaiting) != 0 ? kRequested : 0u);
  } while (!state_.compare_exchange_weak(s, next, std::memory_order_acq_rel, std::memory_order_acquire));
  if ((s & kWaiting) != 0) Wake();
}

}  // namespace quorlin::gpib
