#pragma once
// A command run as a job: it tells a front end each step as it starts, and
// ends early when a stop is requested. The command sequences take a Job*;
// null runs them as plain calls, every step, with no progress.
//
// A stop takes effect at the next step, and within the current one through
// the bus (gpib/cancel_bus.h): every later bus call fails at once, so the
// driver's failures that follow are the stop's, not the analyzer's, and the
// front end silences them (SilencedByStop). The sequences still hand the
// analyzer back to local control.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/ticker.h"
#include "base/message.h"
#include "gpib/stop_signal.h"

namespace quorlin {

// One shape of progress for both front ends.
struct JobProgress {
  int step = 0;  // 1 to steps; 0 before the first (a series' interval)
  int steps = 0;
  // "reading S21 (2 of 4)"; during a long wait its countdown:
  // "S21: averaging 16 sweeps, about 24 s left (3 of 4)".
  std::string text;
  int run = 0;  // in a series, 1 to runs; 0 outside one
  int runs = 0;
  int segment = 0;  // in a sweep in segments, 1 to segments; 0 outside one
  int segments = 0;
};
// What a front end shows of it: "run 2 of 5: segment 3 of 7: reading S21 (2 of 4)".
std::string ProgressText(const JobProgress& progress);

using ProgressSink = std::function<void(const JobProgress&)>;

// The time a job counts down in. Empty parts: the steady clock, and no
// ticker (a wait is then told as it begins and not counted down).
struct JobClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::shared_ptr<Ticker> ticker;
};

class Job {
 public:
  // stop and progress may be null / empty. stop must outlive the job. The
  // progress sink is called on the ticker's thread during a wait.
  Job(gpib::StopSignal* stop, ProgressSink progress, JobClock clock = {});
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  bool stopped() const { return stop_ && stop_->requested(); }
  // Keeps a stop from cutting the step under way (a block half sent): one
  // that comes meanwhile takes effect when the hold ends.
  gpib::StopHold HoldStop() { return gpib::StopHold(stop_); }
  // The number of steps the sequence will announce; a sequence that runs
  // inside a larger one keeps the outer, larger plan.
  void Plan(int steps);
  // More steps than planned, found on the way (a sweep in more segments).
  void AddSteps(int more);
  // Announces the next step; false, announcing nothing, once a stop came.
  bool Next(const std::string& text);
  // Announces a step that runs even after a stop (the go-to-local).
  void Always(const std::string& text);
  // This job is run of runs in a series: every progress says so.
  void InSeries(int run, int runs);
  // Its steps now belong to segment of segments of one sweep (0, 0: none).
  void InSegment(int segment, int segments);

  // A wait of about expected within the current step, that its thread
  // cannot interrupt to tell how it goes (a bus call waiting for sweeps,
  // a series' interval): text(s) with s the whole seconds left (0 once
  // it is due) replaces the step's text, told now and once a second by
  // the ticker until EndWait.
  using WaitText = std::function<std::string(long long secondsLeft)>;
  void BeginWait(WaitText text, std::chrono::steady_clock::duration expected);
  void EndWait();

 private:
  void Tell(const std::string& text);
  void TellWait();
  std::chrono::steady_clock::time_point Now() const;

  gpib::StopSignal* stop_;
  ProgressSink progress_;
  JobClock clock_;
  // Guards what the ticker's thread reads.
  std::mutex mutex_;
  int step_ = 0;
  int steps_ = 0;
  int run_ = 0;
  int runs_ = 0;
  int segment_ = 0;
  int segments_ = 0;
  WaitText waitText_;
  std::chrono::steady_clock::time_point waitEnd_{};
};

// For sequences that may run without a job.
inline bool Next(Job* job, const std::string& text) { return !job || job->Next(text); }
inline void Always(Job* job, const std::string& text) {
  if (job) job->Always(text);
}
inline void Plan(Job* job, int steps) {
  if (job) job->Plan(steps);
}
inline void AddSteps(Job* job, int more) {
  if (job) job->AddSteps(more);
}
inline void EndWait(Job* job) {
  if (job) job->EndWait();
}
inline void InSegment(Job* job, int segment, int segments) {
  if (job) job->InSegment(segment, segments);
}
inline bool Stopped(const Job* job) { return job && job->stopped(); }
inline gpib::StopHold HoldStop(Job* job) { return job ? job->HoldStop() : gpib::StopHold(nullptr); }

// Passes messages on until a stop is requested and drops them from then on.
MessageSink SilencedByStop(const gpib::StopSignal& stop, MessageSink sink);

// "2 of 4", for step texts such as "reading S21 (2 of 4)".
std::string OfCount(int k, int count);

}  // namespace quorlin
