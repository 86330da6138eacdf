#pragma once
// The simulated analyzer's command set: each mnemonic with the argument it
// takes and the handlers of its query form and its command form. Internal
// to the simulator (simulated_analyzer.cpp runs the commands).

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorlin::sim {

class SimulatedAnalyzer;
struct Fault;

enum class Arg { kNone, kNumber, kFrequency, kTime, kOptionalFrequency, kOnOff };

// One command as it runs: which member of a family the row names (marker
// 0-3, port 0-1, channel 1-2, the S-parameter, on 1 or off 0, FORM 4 or 5),
// the argument's value and the fault that strikes it, if any.
struct CommandCall {
  int which = 0;
  std::optional<double> value;
  const Fault* fault = nullptr;
};

struct Command {
  using Query = std::string (*)(const SimulatedAnalyzer& analyzer, const CommandCall& call);
  // The reply it queues (OUTPDATA's data array), or nothing.
  using Action = std::optional<std::string> (*)(SimulatedAnalyzer& analyzer, const CommandCall& call);

  std::string_view name;
  Arg arg;
  Query query;    // the "?" form; null when there is none
  Action action;  // the form without "?"; null when there is none
  int which = 0;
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

}  // namespace quorlin::sim
