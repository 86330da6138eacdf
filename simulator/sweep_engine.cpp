/*
 * Plays sweeps out on times handed in by the caller and folds their points into a running average
 * per point. Begin starts a sweep and numbers it, MeasureUpTo folds the points due by a given
 * time, and Complete finishes the sweep, then starts the next or goes to hold. After a long gap
 * SkipUnseen, called before the sweeps are completed, jumps over those whose values would no
 * longer show.
 */
#include "simulator/sweep_engine.h"

#include <algorithm>

namespace quorlin::sim {

void SweepEngine::Reset(int points, Duration now, Duration sweepTime) {
  triggered_ = freeRun_ = completed_ = 0;
  mode_ = SweepMode::kContinuous;
  groupsLeft_ = 0;
  trace_.assign(static_cast<std::size_t>(points), Complex{});
  counts_.assign(static_cast<std::size_t>(points), 0);
  number_ = 0;  // the sweep before power-on
  // Fills the trace as sweep 0 before Begin takes a new number, so a read before the first point
  // finds measured data.
  for (int i = 0; i < points; ++i) Fold(i);
  Begin(now, sweepTime);
}

// Requested and free-running sweeps count separately, so the free sweeps that happen to pass do
// not shift the numbers, and with them the measured values, of requested ones.
std::uint64_t SweepEngine::NextNumber() {
  const bool asked = mode_ == SweepMode::kSingle || mode_ == SweepMode::kGroups;
  return asked ? ++triggered_ : kFreeRunBase + freeRun_++;
}

void SweepEngine::Begin(Duration at, Duration sweepTime) {
  start_ = at;
  // At least one tick, because MeasureUpTo and SkipUnseen divide by the length.
  length_ = std::max(sweepTime, Duration(1));
  measured_ = 0;
  running_ = true;
  number_ = NextNumber();
}

void SweepEngine::Continuous(Duration now, Duration sweepTime) {
  mode_ = SweepMode::kContinuous;
  groupsLeft_ = 0;
  if (!running_) Begin(now, sweepTime);
}

void SweepEngine::Groups(int groups, Duration now, Duration sweepTime) {
  mode_ = groups == 1 ? SweepMode::kSingle : SweepMode::kGroups;
  groupsLeft_ = std::max(groups, 1);
  // Replaces any sweep under way; mode_ must be set first, as NextNumber reads it.
  Begin(now, sweepTime);
}

void SweepEngine::Hold() {
  mode_ = SweepMode::kHold;
  groupsLeft_ = 0;
  running_ = false;
}

void SweepEngine::Restart(Duration now, Duration sweepTime) {
  if (running_) Begin(now, sweepTime);
}

void SweepEngine::RestartAveraging() { std::fill(counts_.begin(), counts_.end(), 0); }

void SweepEngine::SetAveragingFactor(int factor) {
  const int previous = factor_;
  factor_ = std::max(factor, 1);
  // Without this, lowering the factor from 16 to 4 and raising it again would give old data the
  // weight of 16 sweeps.
  if (factor_ < previous)
    for (int& c : counts_) c = std::min(c, factor_);
}

void SweepEngine::Resize(int points) {
  trace_.resize(static_cast<std::size_t>(points));
  counts_.resize(static_cast<std::size_t>(points), 0);
  measured_ = std::min(measured_, points);
}

std::optional<SweepEngine::Duration> SweepEngine::end() const {
  if (!running_) return std::nullopt;
  return start_ + length_;
}

void SweepEngine::Fold(int point) {
  const auto i = static_cast<std::size_t>(point);
  const Complex x = measure_(point, number_);
  // Once the count reaches the factor, each new value weighs 1 / factor: with factor 2, the values
  // 2, 4 and 7 give 2, 3 and 5.
  const int k = std::min(counts_[i] + 1, factor_);
  counts_[i] = k;
  if (k == 1) {
    trace_[i] = x;  // exactly the sweep's value, not an average that rounds
    return;
  }
  const double w = 1.0 / k;
  trace_[i] = {trace_[i].real + (x.real - trace_[i].real) * w, trace_[i].imag + (x.imag - trace_[i].imag) * w};
}

void SweepEngine::MeasureUpTo(Duration t) {
  if (!running_) return;
  const auto n = static_cast<std::int64_t>(trace_.size());
  const std::int64_t elapsed = std::clamp<std::int64_t>((t - start_).count(), 0, length_.count());
  // Rounds down: halfway through 201 points, 100 are measured; at the full length all are.
  const auto done = static_cast<int>(elapsed * n / length_.count());
  for (int i = measured_; i < done; ++i) Fold(i);
  measured_ = std::max(measured_, done);
}

void SweepEngine::Complete() {
  if (!running_) return;
  // The next sweep starts where this one ended, not when the caller noticed, so sweep times do not
  // drift.
  const Duration at = start_ + length_;
  MeasureUpTo(at);
  ++completed_;
  if (mode_ == SweepMode::kContinuous) {
    Begin(at, length_);
  } else if (--groupsLeft_ > 0) {
    Begin(at, length_);
  } else {
    mode_ = SweepMode::kHold;
    groupsLeft_ = 0;
    running_ = false;
  }
}

void SweepEngine::SkipUnseen(Duration t) {
  if (!running_ || start_ + length_ > t) return;
  // Sweeps ended by t: with 100 ms sweeps from 0 and t at 1050 ms, 10. At factor 1 one is kept, so
  // 9 are skipped and the start moves to 900 ms.
  std::int64_t whole = 1 + (t - (start_ + length_)) / length_;
  // The last requested sweep is left to Complete, which puts the engine on hold.
  if (mode_ != SweepMode::kContinuous) whole = std::min<std::int64_t>(whole, groupsLeft_ - 1);
  const std::int64_t settled = std::int64_t{kSkipKeepPerFactor} * factor_;
  const std::int64_t keep = factor_ == 1 ? 1 : std::min<std::int64_t>(settled, kSkipKeepMost);
  const std::int64_t skip = whole - keep;
  if (skip <= 0) return;
  completed_ += static_cast<std::uint64_t>(skip);
  start_ += skip * length_;
  // When too few sweeps are kept for old data to fade, the average starts afresh from those kept.
  for (int& c : counts_) c = keep < settled ? 0 : static_cast<int>(std::min<std::int64_t>(c + skip, factor_));
  if (mode_ == SweepMode::kContinuous) {
    // One less than skipped, because the sweep under way already took its number.
    freeRun_ += static_cast<std::uint64_t>(skip - 1);
  } else {
    triggered_ += static_cast<std::uint64_t>(skip - 1);
    groupsLeft_ -= static_cast<int>(skip);
  }
  measured_ = 0;
  number_ = NextNumber();
}

}  // namespace quorlin::sim
