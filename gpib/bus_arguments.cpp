#include "gpib/bus_arguments.h"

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

}  // namespace quorlin::gpib
