#include "app/opened_bus.h"

#include "app/bus_factory.h"

namespace quorlin::gpib {

std::unique_ptr<OpenedBus> OpenedBus::Open(std::string_view busString, TraceBus::LineSink trace, std::string& error) {
  std::unique_ptr<OpenedBus> opened(new OpenedBus());
  opened->transport_ = MakeBus(busString, error);
  if (!opened->transport_) return nullptr;
  if (trace) opened->trace_ = std::make_unique<TraceBus>(*opened->transport_, std::move(trace));
  return opened;
}

}  // namespace quorlin::gpib
