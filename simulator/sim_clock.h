#pragma once
// The simulated analyzer's clock, in one of two modes.
//
// Simulated (the default): time moves only when a caller waits on it, by
// exactly the wait. A sweep of minutes or a 30 s bus timeout then costs no
// wall time, and every run of the same traffic sees the same times.
//
// Scaled by F (SetScale): the clock follows the steady clock F times faster
// than wall time, so it moves on by itself between calls, and a wait really
// sleeps 1/F of its length: a 2 s sweep at F = 20 takes 0.1 s.

#include <chrono>
#include <functional>

namespace quorlin::sim {

class SimulatedClock {
 public:
  using Duration = std::chrono::microseconds;
  // Polled during a scaled wait; true ends it early. Empty: never.
  using StopCheck = std::function<bool()>;

  Duration Now() const;

  // The caller waits d. False, with less than d waited, when stopped()
  // answered true (before the wait, or during a scaled one).
  bool Advance(Duration d, const StopCheck& stopped = {});

  // factor > 0 couples the clock to the wall clock from now on, F times
  // faster; 0 returns to simulated time. Now() goes on from where it was.
  void SetScale(double factor);
  double scale() const { return scale_; }
  bool scaled() const { return scale_ > 0.0; }

 private:
  Duration base_{0};
  double scale_ = 0.0;
  std::chrono::steady_clock::time_point origin_{};
};

}  // namespace quorlin::sim
