// Serial ports from /dev and sysfs, VXI-11 gateways from their portmapper.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <tuple>

#include "app/bus_discovery.h"
#include "gpib/system_text.h"
#include "gpib/vxi11/vxi11_portmapper.h"

namespace quorlin {

namespace {

constexpr std::string_view kPortPrefixes[] = {"ttyUSB", "ttyACM"};

// The first line of a sysfs attribute; empty when there is none.
std::string Attribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// The USB device a tty belongs to holds its product name a few levels up
// from the tty's own device (the interface, and for usb-serial the port).
std::string UsbDescription(const DeviceRoots& roots, const std::string& name) {
  std::error_code ec;
  std::filesystem::path dir =
      std::filesystem::canonical(std::filesystem::path(roots.sys) / "class" / "tty" / name / "device", ec);
  if (ec) return {};
  for (int up = 0; up < 4 && !dir.empty() && dir != dir.root_path(); ++up, dir = dir.parent_path()) {
    const std::string product = Attribute(dir / "product");
    if (product.empty()) continue;
    const std::string maker = Attribute(dir / "manufacturer");
    return maker.empty() || product.find(maker) != std::string::npos ? product : product + " (" + maker + ")";
  }
  return {};
}

// ttyUSB2 before ttyUSB10.
bool PortOrder(const std::string& a, const std::string& b) {
  const auto split = [](const std::string& s) {
    const std::size_t digits = s.find_first_of("0123456789");
    const std::string stem = s.substr(0, digits);
    const std::string number = digits == std::string::npos ? "" : s.substr(digits);
    return std::tuple(stem, number.size(), number);
  };
  return split(a) < split(b);
}

// Anything that would end the host or add an option in a bus string.
bool PlainHost(const std::string& host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  });
}

}  // namespace

std::vector<FoundBus> FindSerialPorts(const DeviceRoots& roots) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(roots.dev, ec)) {
    const std::string name = entry.path().filename().string();
    for (const std::string_view prefix : kPortPrefixes)
      if (name.size() > prefix.size() && name.starts_with(prefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), PortOrder);
  std::vector<FoundBus> ports;
  for (const std::string& name : names) {
    std::string description = UsbDescription(roots, name);
    if (description.empty()) description = "serial port";
    ports.push_back({"prologix:" + (std::filesystem::path(roots.dev) / name).string(), description, true});
  }
  return ports;
}

Result<FoundBus> FindVxi11Gateway(const std::string& host, std::chrono::milliseconds wait) {
  if (!PlainHost(host))
    return Failure{"\"" + host + "\" is no host name or address (letters, digits, '.', '-' and '_' only)"};
  int error = 0;
  const int port = gpib::vxi11::CorePortFromPortmapper(host, std::chrono::steady_clock::now() + wait, error);
  if (port < 0)
    return Failure{host + ":" + std::to_string(gpib::vxi11::kPortmapperPort) +
                   " (portmapper): " + gpib::SystemErrorText(error)};
  if (port == 0) return Failure{"the portmapper on " + host + " names no VXI-11 core channel"};
  return FoundBus{"vxi11:" + host, "VXI-11 gateway, core channel on TCP port " + std::to_string(port), true};
}

}  // namespace quorlin
