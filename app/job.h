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

#include <functional>
#include <string>

#include "base/message.h"
#include "gpib/stop_signal.h"

namespace quorlin {

struct JobProgress {
  int step = 0;  // 1 to steps
  int steps = 0;
  std::string text;  // "reading S21 (2 of 4)"
};

using ProgressSink = std::function<void(const JobProgress&)>;

class Job {
 public:
  // stop and progress may be null / empty. stop must outlive the job.
  Job(gpib::StopSignal* stop, ProgressSink progress) : stop_(stop), progress_(std::move(progress)) {}

  bool stopped() const { return stop_ && stop_->requested(); }
  // Keeps a stop from cutting the step under way (a block half sent): one
  // that comes meanwhile takes effect when the hold ends.
  gpib::StopHold HoldStop() { return gpib::StopHold(stop_); }
  // The number of steps the sequence will announce; a sequence that runs
  // inside a larger one keeps the outer, larger plan.
  void Plan(int steps) {
    if (steps > steps_) steps_ = steps;
  }
  // Announces the next step; false, announcing nothing, once a stop came.
  bool Next(const std::string& text);
  // Announces a step that runs even after a stop (the go-to-local).
  void Always(const std::string& text);

 private:
  gpib::StopSignal* stop_;
  ProgressSink progress_;
  int step_ = 0;
  int steps_ = 0;
};

// For sequences that may run without a job.
inline bool Next(Job* job, const std::string& text) { return !job || job->Next(text); }
inline void Always(Job* job, const std::string& text) {
  if (job) job->Always(text);
}
inline void Plan(Job* job, int steps) {
  if (job) job->Plan(steps);
}
inline bool Stopped(const Job* job) { return job && job->stopped(); }
inline gpib::StopHold HoldStop(Job* job) { return job ? job->HoldStop() : gpib::StopHold(nullptr); }

// Passes messages on until a stop is requested and drops them from then on.
MessageSink SilencedByStop(const gpib::StopSignal& stop, MessageSink sink);

// "2 of 4", for step texts such as "reading S21 (2 of 4)".
std::string OfCount(int k, int count);

}  // namespace quorlin
