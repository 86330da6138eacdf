#pragma once
// The bus a program talks through: the transport named by a bus string,
// wrapped in a trace when the user asked for one (--trace).

#include <memory>
#include <string>
#include <string_view>

#include "gpib/bus.h"
#include "gpib/trace_bus.h"

namespace quorlin::gpib {

class OpenedBus {
 public:
  // Null with the reason in error for a bad bus string. An empty trace sink: no trace.
  static std::unique_ptr<OpenedBus> Open(std::string_view busString, TraceBus::LineSink trace, std::string& error);

  Bus& bus() { return trace_ ? static_cast<Bus&>(*trace_) : *transport_; }
  Bus& transport() { return *transport_; }

 private:
  OpenedBus() = default;
  std::unique_ptr<Bus> transport_;
  std::unique_ptr<TraceBus> trace_;
};

}  // namespace quorlin::gpib
