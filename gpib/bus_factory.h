#pragma once
// Turns a short bus string into a transport: "sim", "sim:timeout=IDN?",
// "ni488", "ni488:/path/libgpib.so.0", "prologix:/dev/ttyUSB0,baud=115200",
// "prologix-tcp:host:1234". The scheme is the text before the first ':'.

#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "gpib/bus.h"

namespace quorlin::gpib {

// The part after "scheme:", split at ',' into a leading positional value
// (the text of the first item when it holds no '=') and key=value options.
struct BusArguments {
  std::string positional;
  std::vector<std::pair<std::string, std::string>> options;  // in the given order
};
BusArguments SplitBusArguments(std::string_view rest);

// A decimal number that fills all of text and fits T; false otherwise. For
// the numbers in bus strings and adapter commands.
template <typename T>
bool ParseWholeNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

struct BusScheme {
  std::string_view name;     // "sim"
  std::string_view usage;    // "sim[:OPTION,...]", shown by --help
  // Builds the backend or leaves error set (and returns null) for a bad argument.
  std::unique_ptr<Bus> (*make)(std::string_view rest, std::string& error);
};

// Every backend, in the order --help lists them.
const std::vector<BusScheme>& BusSchemes();

// Null with a one-line reason in error for an unknown scheme or a bad argument.
std::unique_ptr<Bus> MakeBus(std::string_view busString, std::string& error);

}  // namespace quorlin::gpib
