#pragma once
// The file-layout options that measure and convert share.

#include <optional>
#include <string>

#include "base/result.h"
#include "cli/option_table.h"
#include "files/network_file.h"
#include "touchstone/touchstone_layout.h"

namespace quorlin::cli {

// Which layout options the command line gave, so that a file type that
// cannot hold one refuses it instead of passing over it.
struct LayoutGiven {
  bool format = false;
  bool unit = false;
  bool version = false;
};

// --format ma|db|ri, --freq-unit hz|khz|mhz|ghz, --digits N, --touchstone 1|2,
// each setting its field of options and marking it in given; --format
// touchstone|csv|citi sets type instead, so that "--format csv --format db"
// asks for both (all three must outlive the rows).
OptionTable TouchstoneLayoutOptions(TouchstoneOptions& options, std::optional<NetworkFileType>& type,
                                    LayoutGiven& given);

// The type a file named path is written as: the --format type given (a usage
// error when the name's extension says another), else what the name says,
// else Touchstone. A usage error too for a layout option the type cannot
// hold: --touchstone for a CSV table or a CITIfile, --freq-unit or a
// --format other than ri for a CITIfile (Hz and real-imaginary pairs).
NetworkFileType ChooseFileType(const std::string& path, const std::optional<NetworkFileType>& given,
                               const TouchstoneOptions& options, const LayoutGiven& layoutGiven);

// Whether path, named .s1p or .s2p, can hold a network of this many ports
// (a reader takes the port count from the name first); why not as the text.
Result<void> CheckPortCountName(const std::string& path, int ports);

}  // namespace quorlin::cli
