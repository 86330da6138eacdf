#pragma once
// The argument text of a bus string, as every backend reads it:
// "/dev/ttyUSB0,baud=115200" after "prologix:".

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/whole_number.h"

namespace quorlin::gpib {

// The part after "scheme:", split at ',' into a leading positional value
// (the text of the first item when it holds no '=') and key=value options.
struct BusArguments {
  std::string positional;
  std::vector<std::pair<std::string, std::string>> options;  // in the given order
};
BusArguments SplitBusArguments(std::string_view rest);

}  // namespace quorlin::gpib
