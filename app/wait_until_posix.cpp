/*
 * Sleeps until a deadline or a stop request, whichever comes first, rechecking both after each
 * poll.
 */
#include <poll.h>

#include <algorithm>

#include "app/measurement_series.h"

namespace quorlin {

bool WaitUntil(const gpib::StopSignal& stop, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (stop.requested()) return false;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    // Rounded up: 0.3 ms left waits 1 ms instead of spinning on 0.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd p{stop.waitFd(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long long>(ms, 1000000)));
  }
}

}  // namespace quorlin
