#pragma once
// What the simulated analyzer tells a host about commands it refused, in the
// way of its family: an error queue read one entry at a time with
// "OUTPERRO;" (answered `34,"BLOCK INPUT ERROR"` and a line feed, the oldest
// first; `0,"NO ERRORS"` when empty), an event status register read and
// cleared with "ESR?;" (32: a command it could not parse, 16: a command it
// could not carry out), and bit 3 (8) of the serial poll status byte while
// the queue holds anything. "CLES;" clears both. The numbers are this
// model's own. The oldest kCapacity errors are kept; later ones are dropped.

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace quorlin::sim {

enum class AnalyzerError {
  kSyntax,              // an unknown command, a malformed argument, a runaway text without end
  kBlockInput,          // a block with a damaged header, cut short, or holding what cannot be its content
  kBlockLength,         // a block whose length is not the size of what it is to fill
  kCalibrationRequired,  // a calibration array or correction asked for with no calibration active
  kStandardsNeeded,     // "SAVC;" before every array of the calibration type was given
  kNoCalibrationInProgress,  // an array given, or "SAVC;" sent, with no calibration type selected
  kNoSuchArray,         // an array number the calibration type does not have
  kInputOverflow,       // bytes written while the input buffer was full (a host that ignores the handshake)
};

struct ErrorInfo {
  AnalyzerError error;
  int number;
  std::string_view text;
  int eventBit;  // the event status register bit it sets
};

const ErrorInfo& InfoOf(AnalyzerError error);

class ErrorQueue {
 public:
  static constexpr std::size_t kCapacity = 20;
  static constexpr int kCommandErrorBit = 32;
  static constexpr int kExecutionErrorBit = 16;
  static constexpr int kErrorQueueStatusBit = 8;

  void Raise(AnalyzerError error);
  // The "OUTPERRO;" reply, taking the oldest entry.
  std::string TakeOldest();
  // The "ESR?;" value, clearing the register.
  int TakeEventStatus();
  void Clear();

  bool empty() const { return queue_.empty(); }
  const std::deque<AnalyzerError>& entries() const { return queue_; }
  int eventStatus() const { return eventStatus_; }

 private:
  std::deque<AnalyzerError> queue_;
  int eventStatus_ = 0;
};

}  // namespace quorlin::sim
