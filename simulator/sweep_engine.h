#pragma once
// How the simulated analyzer sweeps in time, and the trace the sweeps build.
//
// A sweep of n points that lasts T has measured point i once (i + 1) T / n
// has passed since it began; the points are folded into the trace as time
// reaches them, so a read during a sweep sees the new points so far and the
// previous sweep's after them.
//
// The trace holds, per point, the running average of that point over the
// sweeps since the last restart of averaging: the k-th enters with weight
// 1/k up to the averaging factor F and 1/F after it, so the noise falls as
// 1/sqrt(k) over the first F sweeps and then stays about there. Averaging
// off is F = 1: each sweep's points replace the trace's.
//
// Modes: continuous (one sweep after another), single and groups (1 or n
// sweeps, then hold; a new request abandons the sweep under way), hold (the
// sweep under way is abandoned at once). A restart abandons the sweep under
// way and begins it again; the points it had measured stay in the trace.
//
// Every sweep has a number that seeds its noise: the sweeps SING and NUMG
// ask for are numbered 1, 2, ... since the last Reset, so a measurement
// taken with them repeats on the same seed however long the analyzer ran
// before; free-running sweeps are numbered from kFreeRunBase, and the
// sweep Reset fills the trace with is number 0.
//
// When time jumps over many whole sweeps nobody waits for (SkipUnseen), only
// the last ones are measured: one with averaging off, 16 F with it on (the
// skipped ones would weigh less than e^-16), but at most kSkipKeepMost; past
// that the average starts again from the kept sweeps, so it holds the mean
// of the last kSkipKeepMost sweeps instead of a longer exponential average.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/complex.h"

namespace quorlin::sim {

enum class SweepMode { kContinuous, kSingle, kGroups, kHold };

class SweepEngine {
 public:
  using Duration = std::chrono::microseconds;
  // The measured value of point at the sweep with that number.
  using Measure = std::function<Complex(int point, std::uint64_t sweepNumber)>;
  static constexpr std::uint64_t kFreeRunBase = std::uint64_t{1} << 62;
  static constexpr int kSkipKeepPerFactor = 16;
  static constexpr int kSkipKeepMost = 256;

  explicit SweepEngine(Measure measure) : measure_(std::move(measure)) {}

  // Power-on and preset: continuous from now, numbering from the start,
  // the trace filled by one free-running sweep as if it had been sweeping.
  void Reset(int points, Duration now, Duration sweepTime);

  // "CONT": a sweep under way goes on; from hold a sweep begins now.
  void Continuous(Duration now, Duration sweepTime);
  // "SING" (groups 1) and "NUMG n".
  void Groups(int groups, Duration now, Duration sweepTime);
  void Hold();
  void Restart(Duration now, Duration sweepTime);
  void RestartAveraging();
  // 1 switches averaging off; a smaller factor caps what each point's average counts.
  void SetAveragingFactor(int factor);
  void Resize(int points);

  // The end of the sweep under way; nullopt when holding.
  std::optional<Duration> end() const;
  bool running() const { return running_; }
  // Folds what the sweep under way has measured by t (not past its end).
  void MeasureUpTo(Duration t);
  // Ends the sweep under way at its end; the next begins then if the mode asks.
  void Complete();
  // Passes whole sweeps ending by t whose points later ones would replace,
  // never the last sweep of a group.
  void SkipUnseen(Duration t);

  SweepMode mode() const { return mode_; }
  int groupsLeft() const { return groupsLeft_; }  // the sweep under way included
  int position() const { return running_ ? measured_ : 0; }  // points of the sweep under way folded in
  std::uint64_t completed() const { return completed_; }
  std::uint64_t number() const { return number_; }  // of the sweep under way
  const std::vector<Complex>& trace() const { return trace_; }
  const std::vector<int>& averaged() const { return counts_; }  // sweeps in each point's average

 private:
  void Begin(Duration at, Duration sweepTime);
  std::uint64_t NextNumber();
  void Fold(int point);

  Measure measure_;
  SweepMode mode_ = SweepMode::kContinuous;
  int groupsLeft_ = 0;
  bool running_ = false;
  Duration start_{0};
  Duration length_{1};
  int measured_ = 0;
  std::uint64_t number_ = 0;
  std::uint64_t triggered_ = 0;
  std::uint64_t freeRun_ = 0;
  std::uint64_t completed_ = 0;
  int factor_ = 1;
  std::vector<Complex> trace_;
  std::vector<int> counts_;
};

}  // namespace quorlin::sim
