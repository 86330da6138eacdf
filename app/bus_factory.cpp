/*
 * Looks up the scheme of a bus string in one static table and calls that entry's maker with
 * whatever follows the first colon. The same table supplies the usage texts of the refusal, so a
 * backend added to it is both reachable and listed. A maker returns either an owned bus or the
 * reason it was refused, and that result goes to the caller unchanged.
 */
#include "app/bus_factory.h"

#include "gpib/ni488/library_bus.h"
#include "gpib/prologix/prologix_bus.h"
#include "simulator/sim_bus.h"
#ifdef QUORLIN_HAVE_VXI11
#include "gpib/vxi11/vxi11_bus.h"
#endif

namespace quorlin {

namespace {

// The simulator's own form, with the reason in an out-parameter.
Result<std::unique_ptr<gpib::Bus>> SimFromArguments(std::string_view rest) {
  std::string error;
  std::unique_ptr<gpib::Bus> bus = sim::SimBus::FromArguments(rest, error);
  if (!bus) return Failure{error};
  return bus;
}

#ifndef QUORLIN_HAVE_VXI11
// Listed, so a bus string written for another build is told why it fails.
Result<std::unique_ptr<gpib::Bus>> NoVxi11(std::string_view) {
  return Failure{"vxi11: not in this build (VXI-11 needs an ONC RPC library, which this platform lacks)"};
}
#endif

}  // namespace

const std::vector<BusScheme>& BusSchemes() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<BusScheme> schemes{
      {"sim", sim::SimBus::kUsage, &SimFromArguments},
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

Result<std::unique_ptr<gpib::Bus>> MakeBus(std::string_view busString) {
  // Only the first colon splits: "prologix-tcp:host:1234" hands "host:1234" on whole. Without a
  // colon, substr(0, npos) takes the whole string as the scheme and the rest is empty.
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
