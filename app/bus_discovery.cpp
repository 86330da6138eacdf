/*
 * Lists the buses of this machine: the GPIB library is found by loading it, and the serial ports
 * come from FindSerialPorts, which is written per platform.
 */
#include "app/bus_discovery.h"

#include "gpib/ni488/library_loader.h"

namespace quorlin {

FoundBus FindGpibLibrary() { return FindGpibLibrary(gpib::ni488::DefaultNames()); }

FoundBus FindGpibLibrary(const std::vector<std::string>& names) {
  std::string tried;
  for (const std::string& name : names) {
    int error = 0;
    std::string message;
    if (void* handle = gpib::ni488::Open(name, error, message)) {
      // The path is asked for while the handle is still open.
      const std::string path = gpib::ni488::PathOf(handle, name);
      gpib::ni488::Close(handle);
      return {"ni488", "GPIB library " + path, true};
    }
    tried += (tried.empty() ? "" : ", ") + name;
  }
  return {"ni488", "no GPIB library found (tried " + tried + ")", false};
}

std::vector<FoundBus> FindLocalBuses(const DeviceRoots& roots) {
  // The library keeps its entry even when none loads, marked unavailable.
  std::vector<FoundBus> found{{"sim", "the built-in simulated analyzer at address 16", true}, FindGpibLibrary()};
  for (FoundBus& port : FindSerialPorts(roots)) found.push_back(std::move(port));
  return found;
}

}  // namespace quorlin
