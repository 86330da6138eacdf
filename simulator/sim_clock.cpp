/*
 * Keeps the analyzer's time as a base plus, on the scaled clock, the wall time since origin_
 * multiplied by the scale; waiting moves the base or really sleeps.
 */
#include "simulator/sim_clock.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace quorlin::sim {

namespace {

using Steady = std::chrono::steady_clock;

// A stop is noticed within this much wall time.
constexpr std::chrono::milliseconds kStopPoll{5};

}  // namespace

SimulatedClock::Duration SimulatedClock::Now() const {
  if (!scaled()) return base_;
  const double elapsed = std::chrono::duration<double, std::micro>(Steady::now() - origin_).count();
  return base_ + Duration(std::llround(elapsed * scale_));
}

bool SimulatedClock::Advance(Duration d, const StopCheck& stopped) {
  const auto stop = [&] { return stopped && stopped(); };
  // A stop already requested refuses even a wait of no length.
  if (stop()) return false;
  if (d <= Duration(0)) return true;
  if (!scaled()) {
    base_ += d;
    return true;
  }
  // At scale 20, a wait of 2,000,000 us becomes 100,000 us of wall time.
  const auto wall = std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double, std::micro>(
      static_cast<double>(d.count()) / scale_));
  const Steady::time_point until = Steady::now() + wall;
  for (;;) {
    const Steady::time_point now = Steady::now();
    if (now >= until) return true;
    if (!stopped) {
      std::this_thread::sleep_until(until);
      return true;
    }
    std::this_thread::sleep_for(std::min<Steady::duration>(until - now, kStopPoll));
    if (stop()) return false;
  }
}

void SimulatedClock::SetScale(double factor) {
  // Now() must be read with the old scale and origin before either changes, or the time would
  // jump.
  base_ = Now();
  scale_ = factor > 0.0 ? factor : 0.0;
  origin_ = Steady::now();
}

}  // namespace quorlin::sim
