#include "app/bus_factory.h"

#include "gpib/ni488/library_bus.h"
#include "gpib/prologix/prologix_bus.h"
#include "simulator/sim_bus.h"
#ifdef QUORLIN_HAVE_VXI11
#include "gpib/vxi11/vxi11_bus.h"
#endif

namespace quorlin {

#ifndef QUORLIN_HAVE_VXI11
namespace {

// Listed, so a bus string written for another build is told why it fails.
std::unique_ptr<gpib::Bus> NoVxi11(std::string_view, std::string& error) {
  error = "vxi11: not in this build (VXI-11 needs an ONC RPC library, which this platform lacks)";
  return nullptr;
}

}  // namespace
#endif

const std::vector<BusScheme>& BusSchemes() {
  static const std::vector<BusScheme> schemes{
      {"sim", sim::SimBus::kUsage, &sim::SimBus::FromArguments},
      {"ni488", gpib::LibraryBus::kUsage, &gpib::LibraryBus::FromArguments},
      {"prologix", gpib::PrologixBus::kSerialUsage, &gpib::PrologixBus::FromSerialArguments},
      {"prologix-tcp", gpib::PrologixBus::kTcpUsage, &gpib::PrologixBus::FromTcpArguments},
#ifdef QUORLIN_HAVE_VXI11
      {"vxi11", gpib::Vxi11Bus::kUsage, &gpib::Vxi11Bus::FromArguments},
#else
      {"vxi11", "vxi11:HOST (not in this build)", &NoVxi11},
#endif
  };
  return schemes;
}

std::unique_ptr<gpib::Bus> MakeBus(std::string_view busString, std::string& error) {
  const std::size_t colon = busString.find(':');
  const std::string_view scheme = busString.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view() : busString.substr(colon + 1);
  for (const BusScheme& s : BusSchemes())
    if (s.name == scheme) return s.make(rest, error);
  error = "unknown bus \"" + std::string(busString) + "\"; known buses:";
  for (const BusScheme& s : BusSchemes()) error += " " + std::string(s.usage);
  return nullptr;
}

}  // namespace quorlin
