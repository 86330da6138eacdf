#pragma once
// The options every command takes, wherever they stand on the line.

#include <string_view>

#include "cli/cli_session.h"
#include "cli/option_table.h"

namespace quorlin::cli {

// The spellings of --help, which also asks for a command group's help.
inline constexpr std::string_view kHelpOptions[] = {"--help", "-h"};

// --bus, --address, --timeout, --trace into options; --help (-h) and
// --version into their flags. The rows refer to all three.
OptionTable GlobalOptionTable(GlobalOptions& options, bool& help, bool& version);

}  // namespace quorlin::cli
