#pragma once
// The file-layout options that measure and convert share.

#include <string>

#include "base/result.h"
#include "cli/option_table.h"
#include "touchstone/touchstone_layout.h"

namespace quorlin::cli {

// --format ma|db|ri, --freq-unit hz|khz|mhz|ghz, --digits N, --touchstone 1|2,
// each setting its field of options (which must outlive the rows).
OptionTable TouchstoneLayoutOptions(TouchstoneOptions& options);

// Whether path, named .s1p or .s2p, can hold a network of this many ports
// (a reader takes the port count from the name first); why not as the text.
Result<void> CheckPortCountName(const std::string& path, int ports);

}  // namespace quorlin::cli
