/*
 * Keeps the step counter, the planned total and the series and segment places of one running
 * command, and sends them with each text to the progress sink. During a wait the ticker's thread
 * tells progress too, so that state is changed and told under mutex_. The sink is called with the
 * mutex held and must not call back into a method that locks it.
 */
#include "app/job.h"

namespace quorlin {

std::string ProgressText(const JobProgress& p) {
  // Outermost first: a series of sweeps in segments.
  const struct {
    const char* name;
    int k, count;
  } places[] = {{"run", p.run, p.runs}, {"segment", p.segment, p.segments}};
  std::string text;
  for (const auto& place : places)
    if (place.count > 0) text += std::string(place.name) + " " + OfCount(place.k, place.count) + ": ";
  return text + p.text;
}

Job::Job(gpib::StopSignal* stop, ProgressSink progress, JobClock clock)
    : stop_(stop), progress_(std::move(progress)), clock_(std::move(clock)) {}

// The ticker's callback captures this, so it has to be stopped before the members go.
Job::~Job() { EndWait(); }

void Job::Plan(int steps) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Only grows: a sequence planning 3 steps inside one of 19 leaves the total at 19.
  if (steps > steps_) steps_ = steps;
}

void Job::AddSteps(int more) {
  const std::lock_guard<std::mutex> lock(mutex_);
  steps_ += more;
}

bool Job::Next(const std::string& text) {
  if (stopped()) return false;
  Always(text);
  return true;
}

void Job::Always(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++step_;
  if (step_ > steps_) steps_ = step_;  // a plan that fell short still counts up
  Tell(text);
}

void Job::InSeries(int run, int runs) {
  const std::lock_guard<std::mutex> lock(mutex_);
  run_ = run;
  runs_ = runs;
}

void Job::InSegment(int segment, int segments) {
  const std::lock_guard<std::mutex> lock(mutex_);
  segment_ = segment;
  segments_ = segments;
}

std::chrono::steady_clock::time_point Job::Now() const {
  return clock_.now ? clock_.now() : std::chrono::steady_clock::now();
}

void Job::BeginWait(WaitText text, std::chrono::steady_clock::duration expected) {
  // Ends an earlier wait first, and outside the lock, since EndWait takes the mutex itself.
  EndWait();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    waitText_ = std::move(text);
    waitEnd_ = Now() + expected;
    TellWait();
  }
  if (clock_.ticker) clock_.ticker->Start([this] {
      const std::lock_guard<std::mutex> lock(mutex_);
      TellWait();
    });
}

void Job::EndWait() {
  // Stopped before locking: the callback needs mutex_, so a Stop that waits for it would hang if
  // the lock were held.
  if (clock_.ticker) clock_.ticker->Stop();
  const std::lock_guard<std::mutex> lock(mutex_);
  waitText_ = nullptr;
}

void Job::TellWait() {
  if (!waitText_) return;
  // Rounded up, so 1.2 s left shows as 2 and 0 appears only once the wait is due; overdue times
  // stay at 0.
  const auto left = std::chrono::ceil<std::chrono::seconds>(waitEnd_ - Now()).count();
  Tell(waitText_(left > 0 ? left : 0));
}

void Job::Tell(const std::string& text) {
  if (progress_) progress_({step_, steps_, text, run_, runs_, segment_, segments_});
}

MessageSink SilencedByStop(const gpib::StopSignal& stop, MessageSink sink) {
  // Holds the signal by reference, so it must outlive the returned sink.
  return [&stop, sink = std::move(sink)](MessageKind kind, const std::string& text, const std::string& cause) {
    if (!stop.requested() && sink) sink(kind, text, cause);
  };
}

std::string OfCount(int k, int count) { return std::to_string(k) + " of " + std::to_string(count); }

}  // namespace quorlin
