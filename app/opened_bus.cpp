/*
 * Stacks a stop layer over an optional trace over the transport, and can exchange the lower two
 * while callers keep their reference to the top. Each layer refers to the one beneath it, so they
 * are built from the bottom up and released from the top down.
 */
#include "app/opened_bus.h"

#include <utility>

#include "app/bus_factory.h"

namespace quorlin {

Result<std::unique_ptr<OpenedBus>> OpenedBus::Open(std::string_view busString, gpib::TraceBus::LineSink trace) {
  Result<std::unique_ptr<gpib::Bus>> transport = MakeBus(busString);
  if (!transport) return transport.failure();
  std::unique_ptr<OpenedBus> opened(new OpenedBus());
  opened->traceSink_ = std::move(trace);
  opened->transport_ = std::move(*transport);
  if (opened->traceSink_) opened->trace_ = std::make_unique<gpib::TraceBus>(*opened->transport_, opened->traceSink_);
  opened->cancel_ = std::make_unique<gpib::CancelBus>(opened->Traced(), opened->stop_);
  return opened;
}

// Members go in reverse order of declaration: the stop layer first, the transport last.
OpenedBus::~OpenedBus() = default;

Result<void> OpenedBus::Switch(std::string_view busString) {
  Result<std::unique_ptr<gpib::Bus>> made = MakeBus(busString);
  if (!made) return made.failure();
  std::unique_ptr<gpib::Bus> transport = std::move(*made);
  std::unique_ptr<gpib::TraceBus> trace;
  // Open kept the sink for this, so that tracing carries on over the new transport.
  if (traceSink_) trace = std::make_unique<gpib::TraceBus>(*transport, traceSink_);
  cancel_->Retarget(trace ? static_cast<gpib::Bus&>(*trace) : *transport);
  // The old transport goes only now that nothing points at it.
  trace_ = std::move(trace);
  transport_ = std::move(transport);
  return Ok();
}

}  // namespace quorlin
