#pragma once
// The bus a program talks through: the transport named by a bus string,
// wrapped in a trace when the user asked for one (--trace), under a stop
// layer that lets a job be ended (see cancel_bus.h).

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "gpib/bus.h"
#include "gpib/cancel_bus.h"
#include "gpib/stop_signal.h"
#include "gpib/trace_bus.h"

namespace quorlin {

class OpenedBus {
 public:
  // Refused, with the reason, for a bad bus string. An empty trace sink: no trace.
  static Result<std::unique_ptr<OpenedBus>> Open(std::string_view busString, gpib::TraceBus::LineSink trace);
  ~OpenedBus();

  // What the driver talks to; it stays the same object when the transport changes.
  gpib::CancelBus& bus() { return *cancel_; }
  gpib::Bus& transport() { return *transport_; }
  gpib::StopSignal& stop() { return stop_; }
  // Whether a stop wakes a call that waits, or takes effect when it returns.
  bool wakeable() const { return cancel_->wakeable(); }

  // Moves to the transport of another bus string, between calls; refused
  // with the reason, the old transport kept.
  Result<void> Switch(std::string_view busString);

 private:
  OpenedBus() = default;
  gpib::Bus& Traced() { return trace_ ? static_cast<gpib::Bus&>(*trace_) : *transport_; }

  gpib::TraceBus::LineSink traceSink_;
  std::unique_ptr<gpib::Bus> transport_;
  std::unique_ptr<gpib::TraceBus> trace_;
  gpib::StopSignal stop_;
  std::unique_ptr<gpib::CancelBus> cancel_;
};

}  // namespace quorlin
