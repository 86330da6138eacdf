// The commands that sweep, average and read the trace the sweeps built.

#include <algorithm>

#include "simulator/command_table.h"
#include "simulator/command_text.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::sim {

namespace {

using Call = CommandCall;
using A = SimulatedAnalyzer;

}  // namespace

// Handlers that change settings only store the value; restarting sweeps or averaging to match is
// left to Sync. Those that steer the engine pass now_, the model's own time, because a command
// released from a hold can run at the end of a sweep that lies before the clock's present.
std::span<const Command> CommandHandlers::SweepCommands() {
  static constexpr Command::Handler kAveraging = [](A& a, const Call&) -> Reply {
    return FormatReply(a.settings_.averaging ? 1 : 0);
  };
  // Serves three rows: AVERO brings a value, while AVERON and AVEROFF have none and are told apart
  // by the 1 or 0 in their row.
  static constexpr Command::Handler kSetAveraging = [](A& a, const Call& c) {
    a.settings_.averaging = c.value ? *c.value != 0.0 : c.which != 0;
    return kNoReply;
  };
  static constexpr Command::Handler kGroups = [](A& a, const Call& c) {
    a.sweep_.Groups(c.value ? ClampRound(*c.value, 1, kMaxGroups) : 1, a.now_, a.SweepDuration());
    return kNoReply;
  };

  static constexpr Command kCommands[] = {
      {"SWET", Arg::kTime, [](A& a, const Call&) -> Reply { return FormatReply(a.SweepTime()); },
       [](A& a, const Call& c) {
         // A time below the automatic one is stored as given and raised only in SweepTime: with
         // 201 points at 3 kHz, 0.05 s is stored but 0.1005 s is in effect.
         a.settings_.sweepTimeS = std::clamp(*c.value, 0.0, kLongestSweepS);
         return kNoReply;
       }},
      {"IFBW", Arg::kFrequency, [](A& a, const Call&) -> Reply { return FormatReply(a.settings_.ifBandwidthHz); },
       [](A& a, const Call& c) {
         a.settings_.ifBandwidthHz = IfBandwidthAtLeast(*c.value);
         return kNoReply;
       }},
      {"SING", Arg::kNone, nullptr, kGroups, 0, true},
      {"NUMG", Arg::kNumber, nullptr, kGroups, 0, true},
      {"CONT", Arg::kNone, nullptr,
       [](A& a, const Call&) {
         a.sweep_.Continuous(a.now_, a.SweepDuration());
         return kNoReply;
       }},
      {"HOLD", Arg::kNone, nullptr,
       [](A& a, const Call&) {
         a.sweep_.Hold();
         return kNoReply;
       }},
      {"WAIT", Arg::kNone, nullptr,
       [](A& a, const Call&) {
         // With no sweep running end() is empty and the parser is not held, since no sweep end
         // would come to release it.
         if (const auto end = a.sweep_.end()) {
           a.hold_ = A::Hold::kSweepEnd;
           a.holdUntil_ = *end;
         }
         return kNoReply;
       }},
      // Its "1" comes once the next command is done (see Execute).
      {"OPC", Arg::kNone,
       [](A& a, const Call&) {
         a.completionArmed_ = true;
         return kNoReply;
       },
       nullptr},
      {"AVERFACT", Arg::kNumber, [](A& a, const Call&) -> Reply { return FormatReply(a.settings_.averagingFactor); },
       [](A& a, const Call& c) {
         a.settings_.averagingFactor = ClampRound(*c.value, 1, kMaxAveragingFactor);
         return kNoReply;
       }},
      {"AVERO", Arg::kOnOff, kAveraging, kSetAveraging},
      {"AVERON", Arg::kNone, nullptr, kSetAveraging, 1},
      {"AVEROFF", Arg::kNone, nullptr, kSetAveraging, 0},
      {"AVERREST", Arg::kNone, nullptr,
       [](A& a, const Call&) {
         // Clearing the counts leaves the old trace readable until new points replace it; on hold
         // no sweep starts, so it stays.
         a.sweep_.RestartAveraging();
         a.sweep_.Restart(a.now_, a.SweepDuration());
         return kNoReply;
       }},
      {"OUTPDATA", Arg::kNone, nullptr,
       [](A& a, const Call& c) -> Reply {
         const auto strikes = [&](FaultKind kind) { return c.fault != nullptr && c.fault->kind == kind; };
         std::string array = a.DataArray(strikes(FaultKind::kNonFinite),
                                         strikes(FaultKind::kForm4Text) ? OutputFormat::kForm4 : a.settings_.format);
         // A fault has one kind, so forced FORM4 and byte damage never meet, and the set format is
         // the array's own whenever bytes are damaged.
         if (c.fault != nullptr) a.DamageArray(c.fault->kind, a.settings_.format, array);
         return array;
       },
       0, false, true},
  };
  return kCommands;
}

}  // namespace quorlin::sim
