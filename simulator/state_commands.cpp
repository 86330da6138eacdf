// The commands that identify, preset, save and restore the analyzer's state
// and report what it refused.

#include "simulator/command_table.h"
#include "simulator/command_text.h"
#include "simulator/learn_string.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::sim {

using Call = CommandCall;
using A = SimulatedAnalyzer;

// The rows have static storage, so the returned span stays valid for the whole run. In each row
// the first handler serves the form with '?' and the second the plain form; nullptr marks a form
// the mnemonic lacks.
std::span<const Command> CommandHandlers::StateCommands() {
  static constexpr Command kCommands[] = {
      {"IDN", Arg::kNone, [](A&, const Call&) -> Reply { return std::string(A::kIdentification) + "\n"; }, nullptr},
      {"PRES", Arg::kNone, nullptr, [](A& a, const Call&) { a.Preset(); return kNoReply; }},
      {"OUTPLEAS", Arg::kNone, nullptr,
       [](A& a, const Call&) -> Reply {
         // The length goes out high byte first: 300 would be sent as 1 and then 44.
         std::string block = "#A";
         block += static_cast<char>((kLearnStringBytes >> 8) & 0xFFu);
         block += static_cast<char>(kLearnStringBytes & 0xFFu);
         return block + EncodeLearnString(a.settings_);
       }},
      {"INPULEAS", Arg::kNone, nullptr,
       [](A& a, const Call&) {
         // The block's bytes arrive after the command, so this only notes what they will be for.
         a.ExpectBlock({A::ExpectedBlock::Use::kLearnString, 0, OutputFormat::kForm5});
         return kNoReply;
       }},
      {"OUTPERRO", Arg::kNone, nullptr, [](A& a, const Call&) -> Reply { return a.errors_.TakeOldest(); }},
      {"ESR", Arg::kNone, [](A& a, const Call&) -> Reply { return FormatReply(a.errors_.TakeEventStatus()); },
       nullptr},
      {"CLES", Arg::kNone, nullptr, [](A& a, const Call&) { a.errors_.Clear(); return kNoReply; }},
  };
  return kCommands;
}

}  // namespace quorlin::sim
