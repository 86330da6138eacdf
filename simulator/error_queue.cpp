/*
 * Records refused commands in two places that are read separately: a queue of errors and an event
 * status register. Raise feeds both, TakeOldest and TakeEventStatus each empty only their own, and
 * Clear resets the two together.
 */
#include "simulator/error_queue.h"

namespace quorlin::sim {

namespace {

constexpr int kCommand = ErrorQueue::kCommandErrorBit;
constexpr int kExecution = ErrorQueue::kExecutionErrorBit;

// The first row doubles as InfoOf's answer for an error that has no row.
constexpr ErrorInfo kErrors[] = {
    {AnalyzerError::kSyntax, 33, "SYNTAX ERROR", kCommand},
    {AnalyzerError::kBlockInput, 34, "BLOCK INPUT ERROR", kExecution},
    {AnalyzerError::kBlockLength, 35, "BLOCK INPUT LENGTH ERROR", kExecution},
    {AnalyzerError::kCalibrationRequired, 63, "CALIBRATION REQUIRED", kExecution},
    {AnalyzerError::kStandardsNeeded, 68, "ADDITIONAL STANDARDS NEEDED", kExecution},
    {AnalyzerError::kNoCalibrationInProgress, 69, "NO CALIBRATION CURRENTLY IN PROGRESS", kExecution},
    {AnalyzerError::kNoSuchArray, 70, "CALIBRATION ARRAY NOT AVAILABLE", kExecution},
    {AnalyzerError::kInputOverflow, 36, "INPUT BUFFER OVERFLOW", kExecution},
};

std::string Entry(int number, std::string_view text) {
  return std::to_string(number) + ",\"" + std::string(text) + "\"\n";
}

}  // namespace

const ErrorInfo& InfoOf(AnalyzerError error) {
  for (const ErrorInfo& info : kErrors)
    if (info.error == error) return info;
  return kErrors[0];
}

void ErrorQueue::Raise(AnalyzerError error) {
  // Set before the capacity test, so an error dropped from a full queue still shows in the
  // register. Bits add up: a command and an execution error give 32 + 16 = 48.
  eventStatus_ |= InfoOf(error).eventBit;
  if (queue_.size() < kCapacity) queue_.push_back(error);
}

std::string ErrorQueue::TakeOldest() {
  if (queue_.empty()) return Entry(0, "NO ERRORS");
  // Refers to the static table, not to the queue, so it survives the pop.
  const ErrorInfo& info = InfoOf(queue_.front());
  queue_.pop_front();
  return Entry(info.number, info.text);
}

int ErrorQueue::TakeEventStatus() {
  const int value = eventStatus_;
  eventStatus_ = 0;
  return value;
}

void ErrorQueue::Clear() {
  queue_.clear();
  eventStatus_ = 0;
}

}  // namespace quorlin::sim
