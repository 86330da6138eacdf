/*
 * Turns a command text into a table row and an argument value, and holds the rows that read and
 * change the analyzer's settings. FindCommand splits the text into a row and what follows its
 * name, ParseArgument reads that rest as the row's Arg demands, and the row's handler then finds
 * the number in its CommandCall. Handlers whose row requires an argument use the value without
 * testing it, so ParseArgument must have accepted the text before the action runs. Malformed text
 * is refused with nullopt, while a number outside the limits of a setting such as the start
 * frequency is clamped.
 */
#include "simulator/command_table.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/frequency_units.h"
#include "simulator/command_text.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::sim {

namespace {

using Call = CommandCall;
using A = SimulatedAnalyzer;

std::string Number(double value) { return FormatReply(value); }

// Each end is limited on its own, so a window that passes one limit is cut on that side only. The
// midpoint of what remains then differs from the centre asked for, and "CENT?" answers that
// midpoint.
void SetCentreAndSpan(Settings& s, double centre, double span) {
  s.startHz = std::max(kMinHz, centre - span / 2.0);
  s.stopHz = std::min(kMaxHz, centre + span / 2.0);
}

struct Unit {
  std::string_view suffix;  // any case
  // Factor from the unit to hertz or seconds.
  double scale;
};

// base/'s frequency units, largest first, so "HZ" is tried last.
constexpr std::array<Unit, kFrequencyUnits.size()> CommandFrequencyUnits() {
  std::array<Unit, kFrequencyUnits.size()> units{};
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = {kFrequencyUnits[i].name, kFrequencyUnits[i].hz};
  return units;
}
constexpr std::array<Unit, kFrequencyUnits.size()> kCommandFrequencyUnits = CommandFrequencyUnits();
// "MS" and "US" stand before "S" because they end in it: tried first, "S" would leave "10M" of
// "10MS", which is no number.
constexpr std::array<Unit, 3> kTimeUnits{{{"MS", 1e-3}, {"US", 1e-6}, {"S", 1.0}}};

// text is upper-case already.
bool EndsWith(std::string_view text, std::string_view suffix) {
  // A text that is nothing but the unit does not match, since no number would be left in front of
  // it.
  if (text.size() <= suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = suffix[i] >= 'a' && suffix[i] <= 'z' ? static_cast<char>(suffix[i] - 'a' + 'A') : suffix[i];
    if (tail[i] != c) return false;
  }
  return true;
}

// The first suffix that matches decides: "10MS" gives 10 * 1e-3 = 0.01, and if what precedes the
// suffix is no number, no other unit is tried. Without a unit the number counts as hertz or
// seconds already.
template <std::size_t N>
std::optional<double> ParseWithUnit(std::string_view text, const std::array<Unit, N>& units) {
  for (const Unit& u : units) {
    if (EndsWith(text, u.suffix)) {
      const std::optional<double> v = ParseNumber(text.substr(0, text.size() - u.suffix.size()));
      if (v) return *v * u.scale;
      return std::nullopt;
    }
  }
  return ParseNumber(text);
}

}  // namespace

// The rows are static, so the Command pointers FindCommand hands out stay valid for the whole run.
std::span<const Command> CommandHandlers::SettingCommands() {
  // Handlers of a family of rows, told apart by which.
  static constexpr Command::Handler kAttenuation = [](A& a, const Call& c) -> Reply {
    return Number(a.settings_.attenuationDb[static_cast<std::size_t>(c.which)]);
  };
  // The clamp works on tens of dB and halves round away from zero: 25 gives 2.5, then 3, so 30 dB;
  // 90 gives 9, held at 7, so 70 dB.
  static constexpr Command::Handler kSetAttenuation = [](A& a, const Call& c) {
    // 0 to 70 dB in 10 dB steps.
    a.settings_.attenuationDb[static_cast<std::size_t>(c.which)] = 10.0 * ClampRound(*c.value / 10.0, 0, 7);
    return kNoReply;
  };
  static constexpr Command::Handler kSetChannel = [](A& a, const Call& c) {
    a.settings_.channel = c.which;
    return kNoReply;
  };
  static constexpr Command::Handler kSelectSparam = [](A& a, const Call& c) {
    a.settings_.sparam = c.which;
    return kNoReply;
  };
  static constexpr Command::Handler kSetFormat = [](A& a, const Call& c) {
    a.settings_.format = c.which == 5 ? OutputFormat::kForm5 : OutputFormat::kForm4;
    return kNoReply;
  };
  // Without a frequency the marker keeps the one it has. A given frequency is stored as it is, not
  // held to the sweep range.
  static constexpr Command::Handler kSetMarker = [](A& a, const Call& c) {
    if (c.value) a.settings_.markersHz[static_cast<std::size_t>(c.which)] = *c.value;
    return kNoReply;
  };
  static constexpr Command::Handler kSmoothing = [](A& a, const Call&) -> Reply {
    return Number(a.settings_.smoothing ? 1 : 0);
  };
  // Serves three rows: "SMOOO" brings a value, while "SMOOON" and "SMOOOFF" take no argument and
  // are told apart by which.
  static constexpr Command::Handler kSetSmoothing = [](A& a, const Call& c) {
    a.settings_.smoothing = c.value ? *c.value != 0.0 : c.which != 0;
    return kNoReply;
  };

  // Row order does not matter, because FindCommand compares name lengths. The queries of POIN,
  // STAR and STOP prefer a reported value over the setting when one is present; the actions change
  // only the setting.
  static constexpr Command kCommands[] = {
      {"POIN", Arg::kNumber,
       [](A& a, const Call&) -> Reply { return Number(a.reportedPoints_.value_or(a.settings_.points)); },
       [](A& a, const Call& c) {
         // A fraction is rounded, so 401.6 becomes 402 points.
         a.settings_.points = ClampRound(*c.value, kMinPoints, kMaxPoints);
         return kNoReply;
       }},
      {"STAR", Arg::kFrequency,
       [](A& a, const Call&) -> Reply { return Number(a.reportedStart_.value_or(a.settings_.startHz)); },
       [](A& a, const Call& c) {
         Settings& s = a.settings_;
         s.startHz = std::clamp(*c.value, kMinHz, kMaxHz);
         // Keeps start <= stop by moving the other end: with a sweep of 1 to 2 GHz, a start of 3
         // GHz gives 3 to 3 GHz if the limits allow it. It must follow the clamp, so that stop is
         // compared with the limited start.
         s.stopHz = std::max(s.stopHz, s.startHz);
         return kNoReply;
       }},
      {"STOP", Arg::kFrequency,
       [](A& a, const Call&) -> Reply { return Number(a.reportedStop_.value_or(a.settings_.stopHz)); },
       [](A& a, const Call& c) {
         Settings& s = a.settings_;
         s.stopHz = std::clamp(*c.value, kMinHz, kMaxHz);
         // The mirror case: a stop below the start pulls the start down to it.
         s.startHz = std::min(s.startHz, s.stopHz);
         return kNoReply;
       }},
      {"CENT", Arg::kFrequency,
       [](A& a, const Call&) -> Reply { return Number((a.settings_.startHz + a.settings_.stopHz) / 2.0); },
       [](A& a, const Call& c) {
         Settings& s = a.settings_;
         // The old span is kept while the centre moves: 1 to 2 GHz with a new centre of 3 GHz
         // becomes 2.5 to 3.5 GHz, within the limits.
         SetCentreAndSpan(s, std::clamp(*c.value, kMinHz, kMaxHz), s.stopHz - s.startHz);
         return kNoReply;
       }},
      {"SPAN", Arg::kFrequency,
       [](A& a, const Call&) -> Reply { return Number(a.settings_.stopHz - a.settings_.startHz); },
       [](A& a, const Call& c) {
         Settings& s = a.settings_;
         // A span of 0 is allowed and puts both ends on the centre.
         SetCentreAndSpan(s, (s.startHz + s.stopHz) / 2.0, std::clamp(*c.value, 0.0, kMaxHz - kMinHz));
         return kNoReply;
       }},
      {"REFP", Arg::kNumber, [](A& a, const Call&) -> Reply { return Number(a.settings_.refPos); },
       [](A& a, const Call& c) {
         a.settings_.refPos = std::clamp(*c.value, 0.0, 10.0);
         return kNoReply;
       }},
      {"REFV", Arg::kNumber, [](A& a, const Call&) -> Reply { return Number(a.settings_.refVal); },
       [](A& a, const Call& c) {
         a.settings_.refVal = std::clamp(*c.value, -500.0, 500.0);
         return kNoReply;
       }},
      {"SMOOAPER", Arg::kNumber, [](A& a, const Call&) -> Reply { return Number(a.settings_.smoothingAperture); },
       [](A& a, const Call& c) {
         a.settings_.smoothingAperture = std::clamp(*c.value, kMinSmoothingAperture, kMaxSmoothingAperture);
         return kNoReply;
       }},
      {"SMOOO", Arg::kOnOff, kSmoothing, kSetSmoothing},
      {"SMOOON", Arg::kNone, nullptr, kSetSmoothing, 1},
      {"SMOOOFF", Arg::kNone, nullptr, kSetSmoothing, 0},
      {"ATTP1", Arg::kNumber, kAttenuation, kSetAttenuation, 0},
      {"ATTP2", Arg::kNumber, kAttenuation, kSetAttenuation, 1},
      {"CHAN1", Arg::kNone, nullptr, kSetChannel, 1},
      {"CHAN2", Arg::kNone, nullptr, kSetChannel, 2},
      {"S11", Arg::kNone, nullptr, kSelectSparam, kS11},
      {"S21", Arg::kNone, nullptr, kSelectSparam, kS21},
      {"S12", Arg::kNone, nullptr, kSelectSparam, kS12},
      {"S22", Arg::kNone, nullptr, kSelectSparam, kS22},
      {"FORM4", Arg::kNone, nullptr, kSetFormat, 4},
      {"FORM5", Arg::kNone, nullptr, kSetFormat, 5},
      {"MARK1", Arg::kOptionalFrequency, nullptr, kSetMarker, 0},
      {"MARK2", Arg::kOptionalFrequency, nullptr, kSetMarker, 1},
      {"MARK3", Arg::kOptionalFrequency, nullptr, kSetMarker, 2},
      {"MARK4", Arg::kOptionalFrequency, nullptr, kSetMarker, 3},
      {"DEBU", Arg::kOnOff, nullptr,
       [](A& a, const Call& c) { a.settings_.debugEcho = *c.value != 0.0; return kNoReply; }},
  };
  return kCommands;
}

// Compares letters exactly, hence the upper-case input. The argument returned is a view into the
// caller's text, which must outlive it.
std::optional<FoundCommand> FindCommand(std::string_view command) {
  static const std::span<const Command> kTables[] = {
      CommandHandlers::SettingCommands(), CommandHandlers::SweepCommands(), CommandHandlers::CalibrationCommands(),
      CommandHandlers::StateCommands()};
  const Command* best = nullptr;
  for (const std::span<const Command> table : kTables)
    for (const Command& c : table)
      if (command.substr(0, c.name.size()) == c.name && (best == nullptr || c.name.size() > best->name.size()))
        best = &c;
  if (best == nullptr) return std::nullopt;
  FoundCommand found;
  found.command = best;
  // No blank is needed after the name, and an odd tail is not noticed here: "S11X" comes back as
  // S11 with the argument "X", which ParseArgument then refuses.
  std::string_view rest = TrimBlanks(command.substr(best->name.size()));
  if (!rest.empty() && rest.front() == '?') {
    found.query = true;
    // Nothing but blanks may follow the '?', so "POIN? 5" is refused.
    if (best->query == nullptr || !TrimBlanks(rest.substr(1)).empty()) return std::nullopt;
    return found;
  }
  if (best->action == nullptr) return std::nullopt;
  found.argument = rest;
  return found;
}

std::optional<std::optional<double>> ParseArgument(Arg arg, std::string_view text) {
  std::optional<double> value;
  switch (arg) {
    case Arg::kNone:
      if (!text.empty()) return std::nullopt;
      // Returning the empty optional fills the outer one with an empty inner one: accepted, with
      // no value.
      return value;
    case Arg::kNumber: value = ParseNumber(text); break;
    case Arg::kFrequency: value = ParseWithUnit(text, kCommandFrequencyUnits); break;
    case Arg::kTime: value = ParseWithUnit(text, kTimeUnits); break;
    case Arg::kOptionalFrequency:
      if (text.empty()) return value;
      value = ParseWithUnit(text, kCommandFrequencyUnits);
      break;
    case Arg::kOnOff:
      if (text == "ON" || text == "1") value = 1.0;
      else if (text == "OFF" || text == "0") value = 0.0;
      break;
  }
  // Needed because returning an empty value would read as "no argument, and none needed" instead
  // of as malformed. An empty text for a number or an on/off argument ends here too.
  if (!value) return std::nullopt;
  return value;
}

}  // namespace quorlin::sim
