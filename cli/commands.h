#pragma once
// The table of quorlin-cli's commands. Each command lives in its own file.

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_session.h"

namespace quorlin::cli {

struct Command {
  std::string_view name;  // one word, or a group's word and the command's ("state save")
  std::string_view synopsis;  // after the name: "[-o FILE] [--form5]"
  std::string_view summary;   // one line for the command list
  std::string_view help;      // what it does and which analyzer settings it changes
  bool usesBus;
  // Runs with the command's own arguments; throws UsageError on bad ones.
  // session is null for commands that do not use the bus.
  int (*run)(CliSession* session, const std::vector<std::string>& args);
};

const std::vector<Command>& Commands();

int RunSettings(CliSession* session, const std::vector<std::string>& args);
int RunInit(CliSession* session, const std::vector<std::string>& args);
int RunPreset(CliSession* session, const std::vector<std::string>& args);
int RunMeasure(CliSession* session, const std::vector<std::string>& args);
int RunPeak(CliSession* session, const std::vector<std::string>& args);
int RunAveragingSmoothing(CliSession* session, const std::vector<std::string>& args);
int RunScan(CliSession* session, const std::vector<std::string>& args);
int RunInfo(CliSession* session, const std::vector<std::string>& args);
int RunConvert(CliSession* session, const std::vector<std::string>& args);
int RunWrite(CliSession* session, const std::vector<std::string>& args);
int RunQuery(CliSession* session, const std::vector<std::string>& args);
int RunStateSave(CliSession* session, const std::vector<std::string>& args);
int RunStateLoad(CliSession* session, const std::vector<std::string>& args);
int RunStateInfo(CliSession* session, const std::vector<std::string>& args);
// Without the plots (no QUORLIN_HAVE_PLOT) it refuses to run.
int RunPlot(CliSession* session, const std::vector<std::string>& args);

// What a build without the plots says when asked to draw.
inline constexpr std::string_view kNoPlots = "this build draws no plots";

}  // namespace quorlin::cli
