#pragma once
// What the dialog's bus chooser lists: the buses this machine offers, each
// with the bus string that reaches it and what was found there. The
// simulator's options and faults are for tests and are not listed.

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace quorlin {

struct FoundBus {
  std::string bus;          // the bus string: "sim", "ni488", "prologix:/dev/ttyUSB0"
  std::string description;  // what it is: "GPIB library /usr/lib/libgpib.so.0", a USB product name
  bool available = true;    // false: listed only to say what is missing
};

// Where devices and their USB descriptions are looked for; tests give a tree of their own.
struct DeviceRoots {
  std::string dev = "/dev";
  std::string sys = "/sys";
};

// The simulated analyzer, the GPIB library (found or not) and the serial
// ports, in that order.
std::vector<FoundBus> FindLocalBuses(const DeviceRoots& roots = {});

// The first of names (ni488's default names unless given) that loads, with
// the file it was loaded from; unavailable, naming every name tried, when
// none does. Loads and unloads the library.
FoundBus FindGpibLibrary();
FoundBus FindGpibLibrary(const std::vector<std::string>& names);

// The USB serial ports an adapter appears as (ttyUSB*, ttyACM* on Linux),
// in number order, each described by its USB product name (and maker) where
// the system says.
std::vector<FoundBus> FindSerialPorts(const DeviceRoots& roots);

// A VXI-11 gateway at host, asked of its portmapper within wait: the bus
// string and the core channel's port, or why not ("HOST:111 (portmapper):
// Connection refused", "the portmapper on HOST names no VXI-11 core
// channel", a host that is no host name or address).
Result<FoundBus> FindVxi11Gateway(const std::string& host, std::chrono::milliseconds wait);

}  // namespace quorlin
