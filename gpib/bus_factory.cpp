#include "gpib/bus_factory.h"

#include "gpib/library_bus.h"
#include "gpib/prologix_bus.h"
#include "gpib/sim_bus.h"
#include "gpib/vxi11_bus.h"

namespace quorlin::gpib {

BusArguments SplitBusArguments(std::string_view rest) {
  BusArguments args;
  bool first = true;
  while (!rest.empty() || first) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const std::size_t eq = item.find('=');
    if (first && eq == std::string_view::npos) {
      args.positional = std::string(item);
    } else if (!item.empty()) {
      if (eq == std::string_view::npos)
        args.options.emplace_back(std::string(item), std::string());
      else
        args.options.emplace_back(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
    }
    first = false;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return args;
}

const std::vector<BusScheme>& BusSchemes() {
  static const std::vector<BusScheme> schemes{
      {"sim", SimBus::kUsage, &SimBus::FromArguments},
      {"ni488", LibraryBus::kUsage, &LibraryBus::FromArguments},
      {"prologix", PrologixBus::kSerialUsage, &PrologixBus::FromSerialArguments},
      {"prologix-tcp", PrologixBus::kTcpUsage, &PrologixBus::FromTcpArguments},
      {"vxi11", Vxi11Bus::kUsage, &Vxi11Bus::FromArguments},
  };
  return schemes;
}

std::unique_ptr<Bus> MakeBus(std::string_view busString, std::string& error) {
  const std::size_t colon = busString.find(':');
  const std::string_view scheme = busString.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view() : busString.substr(colon + 1);
  for (const BusScheme& s : BusSchemes())
    if (s.name == scheme) return s.make(rest, error);
  error = "unknown bus \"" + std::string(busString) + "\"; known buses:";
  for (const BusScheme& s : BusSchemes()) error += " " + std::string(s.usage);
  return nullptr;
}

}  // namespace quorlin::gpib
