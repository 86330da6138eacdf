#pragma once
// The file-layout options that measure and convert share.

#include <string>
#include <vector>

#include "base/result.h"
#include "touchstone/touchstone_layout.h"

namespace quorlin::cli {

// --format ma|db|ri, --freq-unit hz|khz|mhz|ghz, --digits N, --touchstone 1|2.
// True when args[i] was one of them (its value taken too); UsageError on a bad value.
bool TakeTouchstoneOption(const std::vector<std::string>& args, std::size_t& i, TouchstoneOptions& options);

// Whether path, named .s1p or .s2p, can hold a network of this many ports
// (a reader takes the port count from the name first); why not as the text.
Result<void> CheckPortCountName(const std::string& path, int ports);

}  // namespace quorlin::cli
