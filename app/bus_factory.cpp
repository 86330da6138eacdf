#include "app/bus_factory.h"

#include "gpib/ni488/library_bus.h"
#include "gpib/prologix/prologix_bus.h"
#include "gpib/vxi11/vxi11_bus.h"
#include "simulator/sim_bus.h"

namespace quorlin {

namespace {

// The simulator's own form, with the reason in an out-parameter.
Result<std::unique_ptr<gpib::Bus>> SimFromArguments(std::string_view rest) {
  std::string error;
  std::unique_ptr<gpib::Bus> bus = sim::SimBus::FromArguments(rest, error);
  if (!bus) return Failure{error};
  return bus;
}

}  // namespace

const std::vector<BusScheme>& BusSchemes() {
  static const std::vector<BusScheme> schemes{
      {"sim", sim::SimBus::kUsage, &SimFromArguments},
      {"ni488", gpib::LibraryBus::kUsage, &gpib::LibraryBus::FromArguments},
      {"prologix", gpib::PrologixBus::kSerialUsage, &gpib::PrologixBus::FromSerialArguments},
      {"prologix-tcp", gpib::PrologixBus::kTcpUsage, &gpib::PrologixBus::FromTcpArguments},
      {"vxi11", gpib::Vxi11Bus::kUsage, &gpib::Vxi11Bus::FromArguments},
  };
  return schemes;
}

Result<std::unique_ptr<gpib::Bus>> MakeBus(std::string_view busString) {
  const std::size_t colon = busString.find(':');
  const std::string_view scheme = busString.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view() : busString.substr(colon + 1);
  for (const BusScheme& s : BusSchemes())
    if (s.name == scheme) return s.make(rest);
  std::string error = "unknown bus \"" + std::string(busString) + "\"; known buses:";
  for (const BusScheme& s : BusSchemes()) error += " " + std::string(s.usage);
  return Failure{std::move(error)};
}

}  // namespace quorlin
