#pragma once
// The simulated analyzer's command set: each mnemonic with the argument it
// takes and the handlers of its query form and its command form. Internal
// to the simulator (simulated_analyzer.cpp runs the commands). The rows
// live with what they drive: settings (command_table.cpp), sweeps and
// averaging (sweep_commands.cpp), calibration (calibration_commands.cpp),
// state and status (state_commands.cpp).

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorlin::sim {

class SimulatedAnalyzer;
struct Fault;

enum class Arg { kNone, kNumber, kFrequency, kTime, kOptionalFrequency, kOnOff };

// One command as it runs: which member of a family the row names (marker
// 0-3, port 0-1, channel 1-2, the S-parameter, on 1 or off 0, FORM 4 or 5,
// a calibration type), the argument's value and the fault that strikes it,
// if any.
struct CommandCall {
  int which = 0;
  std::optional<double> value;
  const Fault* fault = nullptr;
};

// The reply a command queues, or nothing.
using Reply = std::optional<std::string>;

struct Command {
  using Handler = Reply (*)(SimulatedAnalyzer& analyzer, const CommandCall& call);

  std::string_view name;
  Arg arg;
  Handler query;   // the "?" form; null when there is none
  Handler action;  // the form without "?"; null when there is none
  int which = 0;
  // For "OPC?": done only when the sweeps it starts have ended (SING, NUMG).
  bool completesWithSweeps = false;
  // Its reply is a data array framed as a trace (what the array faults damage).
  bool dataArray = false;
};

struct FoundCommand {
  const Command* command = nullptr;
  bool query = false;
  std::string_view argument;  // trimmed; empty for queries
};

// The longest known mnemonic upperCommand starts with, so "AVERFACT" wins
// over a shorter match and "POIN401" still reads as POIN with 401; nullopt
// when none fits, or the form used ('?' or not) does not exist.
std::optional<FoundCommand> FindCommand(std::string_view upperCommand);

// The argument's value as arg takes it; the outer nullopt for a malformed
// argument, the inner one where none is given and none is needed.
std::optional<std::optional<double>> ParseArgument(Arg arg, std::string_view argument);

// The handlers reach into the analyzer, whose friend this is; each table
// lives in the file named above.
struct CommandHandlers {
  static std::span<const Command> SettingCommands();
  static std::span<const Command> SweepCommands();
  static std::span<const Command> CalibrationCommands();
  static std::span<const Command> StateCommands();
};

inline constexpr Reply kNoReply = std::nullopt;

inline int ClampRound(double v, int low, int high) {
  return static_cast<int>(std::lround(std::clamp(v, static_cast<double>(low), static_cast<double>(high))));
}

}  // namespace quorlin::sim
