#include "simulator/command_table.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "base/frequency_units.h"
#include "simulator/command_text.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::sim {

namespace {

using Call = CommandCall;
using Reply = std::optional<std::string>;
using A = SimulatedAnalyzer;

constexpr Reply kNoReply = std::nullopt;

std::string Number(double value) { return FormatReply(value); }

int ClampRound(double v, int low, int high) {
  return static_cast<int>(std::lround(std::clamp(v, static_cast<double>(low), static_cast<double>(high))));
}

void SetCentreAndSpan(Settings& s, double centre, double span) {
  s.startHz = std::max(A::kMinHz, centre - span / 2.0);
  s.stopHz = std::min(A::kMaxHz, centre + span / 2.0);
}

struct Unit {
  std::string_view suffix;  // any case
  double scale;
};

// base/'s frequency units, largest first, so "HZ" is tried last.
constexpr std::array<Unit, kFrequencyUnits.size()> CommandFrequencyUnits() {
  std::array<Unit, kFrequencyUnits.size()> units{};
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = {kFrequencyUnits[i].name, kFrequencyUnits[i].hz};
  return units;
}
constexpr std::array<Unit, kFrequencyUnits.size()> kCommandFrequencyUnits = CommandFrequencyUnits();
constexpr std::array<Unit, 3> kTimeUnits{{{"MS", 1e-3}, {"US", 1e-6}, {"S", 1.0}}};

// text is upper-case already.
bool EndsWith(std::string_view text, std::string_view suffix) {
  if (text.size() <= suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = suffix[i] >= 'a' && suffix[i] <= 'z' ? static_cast<char>(suffix[i] - 'a' + 'A') : suffix[i];
    if (tail[i] != c) return false;
  }
  return true;
}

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

// The handlers reach into the analyzer, whose friend this is.
struct CommandHandlers {
  static std::span<const Command> Table();

  // Handlers of a family of rows, told apart by which.
  static std::string Attenuation(const A& a, const Call& c) {
    return Number(a.settings_.attenuationDb[static_cast<std::size_t>(c.which)]);
  }
  static Reply SetAttenuation(A& a, const Call& c) {
    // 0 to 70 dB in 10 dB steps.
    a.settings_.attenuationDb[static_cast<std::size_t>(c.which)] = 10.0 * ClampRound(*c.value / 10.0, 0, 7);
    return kNoReply;
  }
  static Reply SetChannel(A& a, const Call& c) {
    a.settings_.channel = c.which;
    return kNoReply;
  }
  static Reply SelectSparam(A& a, const Call& c) {
    a.settings_.sparam = c.which;
    return kNoReply;
  }
  static Reply SetFormat(A& a, const Call& c) {
    a.settings_.format = c.which == 5 ? OutputFormat::kForm5 : OutputFormat::kForm4;
    return kNoReply;
  }
  static Reply SetMarker(A& a, const Call& c) {
    if (c.value) a.settings_.markersHz[static_cast<std::size_t>(c.which)] = *c.value;
    return kNoReply;
  }
};

std::span<const Command> CommandHandlers::Table() {
  static constexpr Command kCommands[] = {
      {"IDN", Arg::kNone, [](const A&, const Call&) { return std::string(A::kIdentification) + "\n"; }, nullptr},
      {"OUTPDATA", Arg::kNone, nullptr,
       [](A& a, const Call& c) -> Reply {
         const auto strikes = [&](FaultKind kind) { return c.fault != nullptr && c.fault->kind == kind; };
         std::string array = a.DataArray(strikes(FaultKind::kNonFinite),
                                         strikes(FaultKind::kForm4Text) ? OutputFormat::kForm4 : a.settings_.format);
         if (c.fault != nullptr) a.DamageArray(c.fault->kind, a.settings_.format, array);
         return array;
       }},
      {"POIN", Arg::kNumber,
       [](const A& a, const Call&) { return Number(a.reportedPoints_.value_or(a.settings_.points)); },
       [](A& a, const Call& c) {
         a.settings_.points = ClampRound(*c.value, A::kMinPoints, kMaxPoints);
         return kNoReply;
       }},
      {"STAR", Arg::kFrequency,
       [](const A& a, const Call&) { return Number(a.reportedStart_.value_or(a.settings_.startHz)); },
       [](A& a, const Call& c) {
         Settings& s = a.settings_;
         s.startHz = std::clamp(*c.value, A::kMinHz, A::kMaxHz);
         s.stopHz = std::max(s.stopHz, s.startHz);
         return kNoReply;
       }},
      {"STOP", Arg::kFrequency,
       [](const A& a, const Call&) { return Number(a.reportedStop_.value_or(a.settings_.stopHz)); },
       [](A& a, const Call& c) {
         Settings& s = a.settings_;
         s.stopHz = std::clamp(*c.value, A::kMinHz, A::kMaxHz);
         s.startHz = std::min(s.startHz, s.stopHz);
         return kNoReply;
       }},
      {"CENT", Arg::kFrequency,
       [](const A& a, const Call&) { return Number((a.settings_.startHz + a.settings_.stopHz) / 2.0); },
       [](A& a, const Call& c) {
         Settings& s = a.settings_;
         SetCentreAndSpan(s, std::clamp(*c.value, A::kMinHz, A::kMaxHz), s.stopHz - s.startHz);
         return kNoReply;
       }},
      {"SPAN", Arg::kFrequency,
       [](const A& a, const Call&) { return Number(a.settings_.stopHz - a.settings_.startHz); },
       [](A& a, const Call& c) {
         Settings& s = a.settings_;
         SetCentreAndSpan(s, (s.startHz + s.stopHz) / 2.0, std::clamp(*c.value, 0.0, A::kMaxHz - A::kMinHz));
         return kNoReply;
       }},
      {"SWET", Arg::kTime, [](const A& a, const Call&) { return Number(a.SweepTime()); },
       [](A& a, const Call& c) {
         a.settings_.sweepTimeS = std::clamp(*c.value, 0.0, 86400.0);
         return kNoReply;
       }},
      {"REFP", Arg::kNumber, [](const A& a, const Call&) { return Number(a.settings_.refPos); },
       [](A& a, const Call& c) {
         a.settings_.refPos = std::clamp(*c.value, 0.0, 10.0);
         return kNoReply;
       }},
      {"REFV", Arg::kNumber, [](const A& a, const Call&) { return Number(a.settings_.refVal); },
       [](A& a, const Call& c) {
         a.settings_.refVal = std::clamp(*c.value, -500.0, 500.0);
         return kNoReply;
       }},
      {"AVERFACT", Arg::kNumber, [](const A& a, const Call&) { return Number(a.settings_.averagingFactor); },
       [](A& a, const Call& c) {
         a.settings_.averagingFactor = ClampRound(*c.value, 1, 999);
         return kNoReply;
       }},
      {"AVERO", Arg::kNone, [](const A& a, const Call&) { return Number(a.settings_.averaging ? 1 : 0); }, nullptr},
      {"AVERON", Arg::kNone, nullptr, [](A& a, const Call&) { a.settings_.averaging = true; return kNoReply; }},
      {"AVEROFF", Arg::kNone, nullptr, [](A& a, const Call&) { a.settings_.averaging = false; return kNoReply; }},
      {"SMOOAPER", Arg::kNumber, [](const A& a, const Call&) { return Number(a.settings_.smoothingAperture); },
       [](A& a, const Call& c) {
         a.settings_.smoothingAperture = std::clamp(*c.value, 0.05, 20.0);
         return kNoReply;
       }},
      {"SMOOO", Arg::kNone, [](const A& a, const Call&) { return Number(a.settings_.smoothing ? 1 : 0); }, nullptr},
      {"SMOOON", Arg::kNone, nullptr, [](A& a, const Call&) { a.settings_.smoothing = true; return kNoReply; }},
      {"SMOOOFF", Arg::kNone, nullptr, [](A& a, const Call&) { a.settings_.smoothing = false; return kNoReply; }},
      {"ATTP1", Arg::kNumber, &Attenuation, &SetAttenuation, 0},
      {"ATTP2", Arg::kNumber, &Attenuation, &SetAttenuation, 1},
      {"CHAN1", Arg::kNone, nullptr, &SetChannel, 1},
      {"CHAN2", Arg::kNone, nullptr, &SetChannel, 2},
      {"S11", Arg::kNone, nullptr, &SelectSparam, kS11},
      {"S21", Arg::kNone, nullptr, &SelectSparam, kS21},
      {"S12", Arg::kNone, nullptr, &SelectSparam, kS12},
      {"S22", Arg::kNone, nullptr, &SelectSparam, kS22},
      {"FORM4", Arg::kNone, nullptr, &SetFormat, 4},
      {"FORM5", Arg::kNone, nullptr, &SetFormat, 5},
      {"SING", Arg::kNone, nullptr,
       [](A& a, const Call&) {
         Settings& s = a.settings_;
         s.singleSweep = true;
         const double sweeps = s.averaging ? s.averagingFactor : 1;
         a.clock_.Advance(std::chrono::microseconds(std::llround(a.SweepTime() * sweeps * 1e6)));
         ++a.sweeps_;
         return kNoReply;
       }},
      {"CONT", Arg::kNone, nullptr, [](A& a, const Call&) { a.settings_.singleSweep = false; return kNoReply; }},
      // Every sweep here is complete when SING returns.
      {"WAIT", Arg::kNone, nullptr, [](A&, const Call&) { return kNoReply; }},
      {"PRES", Arg::kNone, nullptr, [](A& a, const Call&) { a.Preset(); return kNoReply; }},
      {"MARK1", Arg::kOptionalFrequency, nullptr, &SetMarker, 0},
      {"MARK2", Arg::kOptionalFrequency, nullptr, &SetMarker, 1},
      {"MARK3", Arg::kOptionalFrequency, nullptr, &SetMarker, 2},
      {"MARK4", Arg::kOptionalFrequency, nullptr, &SetMarker, 3},
      {"DEBU", Arg::kOnOff, nullptr,
       [](A& a, const Call& c) { a.settings_.debugEcho = *c.value != 0.0; return kNoReply; }},
  };
  return kCommands;
}

std::optional<FoundCommand> FindCommand(std::string_view command) {
  const Command* best = nullptr;
  for (const Command& c : CommandHandlers::Table())
    if (command.substr(0, c.name.size()) == c.name && (best == nullptr || c.name.size() > best->name.size()))
      best = &c;
  if (best == nullptr) return std::nullopt;
  FoundCommand found;
  found.command = best;
  std::string_view rest = TrimBlanks(command.substr(best->name.size()));
  if (!rest.empty() && rest.front() == '?') {
    found.query = true;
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
  if (!value) return std::nullopt;
  return value;
}

}  // namespace quorlin::sim
