#pragma once
// Turns a short bus string into a transport: "sim", "sim:timeout=IDN?",
// "ni488", "ni488:/path/libgpib.so.0", "prologix:/dev/ttyUSB0,baud=115200",
// "prologix-tcp:host:1234". The scheme is the text before the first ':'.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "gpib/bus.h"

namespace quorlin {

struct BusScheme {
  std::string_view name;     // "sim"
  std::string_view usage;    // "sim[:OPTION,...]", shown by --help
  // Builds the backend, or says why the argument is refused.
  Result<std::unique_ptr<gpib::Bus>> (*make)(std::string_view rest);
};

// Every backend, in the order --help lists them.
const std::vector<BusScheme>& BusSchemes();

// The one-line reason as the failure's text for an unknown scheme or a bad argument.
Result<std::unique_ptr<gpib::Bus>> MakeBus(std::string_view busString);

}  // namespace quorlin
