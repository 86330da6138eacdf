#pragma once
// Turns a short bus string into a transport: "sim", "sim:timeout=IDN?",
// "ni488", "ni488:/path/libgpib.so.0", "prologix:/dev/ttyUSB0,baud=115200",
// "prologix-tcp:host:1234". The scheme is the text before the first ':'.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gpib/bus.h"

namespace quorlin {

struct BusScheme {
  std::string_view name;     // "sim"
  std::string_view usage;    // "sim[:OPTION,...]", shown by --help
  // Builds the backend or leaves error set (and returns null) for a bad argument.
  std::unique_ptr<gpib::Bus> (*make)(std::string_view rest, std::string& error);
};

// Every backend, in the order --help lists them.
const std::vector<BusScheme>& BusSchemes();

// Null with a one-line reason in error for an unknown scheme or a bad argument.
std::unique_ptr<gpib::Bus> MakeBus(std::string_view busString, std::string& error);

}  // namespace quorlin
