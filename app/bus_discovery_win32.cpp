// Serial ports from the DOS device names; no VXI-11 on Windows.

#include <windows.h>

#include <string>

#include "app/bus_discovery.h"

namespace quorlin {

std::vector<FoundBus> FindSerialPorts(const DeviceRoots&) {
  std::vector<FoundBus> ports;
  char target[512];
  // Asks for the names COM1 to COM256 in turn, so the list comes out in number order without
  // sorting.
  for (int n = 1; n <= 256; ++n) {
    const std::string name = "COM" + std::to_string(n);
    // 0 means the query failed, as for a name that does not exist; gaps in the numbering are
    // passed over.
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) == 0) continue;
    ports.push_back({"prologix:" + name, std::string("serial port ") + target, true});
  }
  return ports;
}

Result<FoundBus> FindVxi11Gateway(const std::string&, std::chrono::milliseconds) {
  return Failure{"vxi11: not in this build (VXI-11 needs an ONC RPC library, which this platform lacks)"};
}

}  // namespace quorlin
