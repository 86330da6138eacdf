#include "app/opened_bus.h"

#include <utility>

#include "app/bus_factory.h"

namespace quorlin {

std::unique_ptr<OpenedBus> OpenedBus::Open(std::string_view busString, gpib::TraceBus::LineSink trace, std::string& error) {
  std::unique_ptr<OpenedBus> opened(new OpenedBus());
  opened->traceSink_ = std::move(trace);
  opened->transport_ = MakeBus(busString, error);
  if (!opened->transport_) return nullptr;
  if (opened->traceSink_) opened->trace_ = std::make_unique<gpib::TraceBus>(*opened->transport_, opened->traceSink_);
  opened->cancel_ = std::make_unique<gpib::CancelBus>(opened->Traced(), opened->stop_);
  return opened;
}

OpenedBus::~OpenedBus() = default;

bool OpenedBus::Switch(std::string_view busString, std::string& error) {
  std::unique_ptr<gpib::Bus> transport = MakeBus(busString, error);
  if (!transport) return false;
  std::unique_ptr<gpib::TraceBus> trace;
  if (traceSink_) trace = std::make_unique<gpib::TraceBus>(*transport, traceSink_);
  cancel_->Retarget(trace ? static_cast<gpib::Bus&>(*trace) : *transport);
  // The old transport goes only now that nothing points at it.
  trace_ = std::move(trace);
  transport_ = std::move(transport);
  return true;
}

}  // namespace quorlin
