#include "app/job.h"

namespace quorlin {

bool Job::Next(const std::string& text) {
  if (stopped()) return false;
  Always(text);
  return true;
}

void Job::Always(const std::string& text) {
  ++step_;
  if (step_ > steps_) steps_ = step_;  // a plan that fell short still counts up
  if (progress_) progress_({step_, steps_, text});
}

MessageSink SilencedByStop(const gpib::StopSignal& stop, MessageSink sink) {
  return [&stop, sink = std::move(sink)](MessageKind kind, const std::string& text, const std::string& cause) {
    if (!stop.requested() && sink) sink(kind, text, cause);
  };
}

std::string OfCount(int k, int count) { return std::to_string(k) + " of " + std::to_string(count); }

}  // namespace quorlin
