/*
 * Turns the text of the sim options into a configured analyzer and carries bus reads and writes to
 * it. The text is parsed into a SimOptions through two tables, one of settings and one of faults,
 * and only a complete set is applied to the analyzer. Writes cut the bytes where EOI falls and
 * hand them over as the input has room; reads wait for a reply and take as much as the count and
 * the EOS byte allow. Waits and deadlines run on the analyzer's clock, and the stop signal last
 * given to WakeOnStop can end them.
 */
#include "simulator/sim_bus.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <vector>

#include "base/frequency_text.h"
#include "gpib/bus_arguments.h"
#include "gpib/stop_signal.h"
#include "gpib/timeout.h"
#include "simulator/command_text.h"

namespace quorlin::sim {

using namespace gpib;

namespace {

using Apply = bool (*)(std::string_view value, SimOptions& options, std::string& why);

// One settable option. apply writes the parsed value into the options and returns false to refuse
// it; it may fill why even on success, so why counts only after a refusal.
struct OptionRow {
  std::string_view name;
  std::string_view value;  // what the help shows after '='; empty for a flag
  std::string_view help;
  Apply apply;
};

// Passes v through when it lies in the range, whose upper end is included and whose lower end only
// if lowIncluded: for sweep_s, 86400 is taken and 0 refused.
std::optional<double> Within(std::optional<double> v, double low, double high, bool lowIncluded) {
  if (!v || *v > high || *v < low || (!lowIncluded && *v == low)) return std::nullopt;
  return v;
}

bool Frequency(std::string_view value, std::optional<double>& out, std::string& why) {
  out = ParseFrequencyText(value);
  why = "the frequency must be a number of Hz, or with a unit (300kHz, 1.5G)";
  return out.has_value();
}

// Names are in lower case because ParseOptions lowers the key before looking it up. The lambdas
// capture nothing, which lets them convert to the plain function pointer in OptionRow.
constexpr OptionRow kOptions[] = {
    {"seed", "N", "the noise seed, 0 to 18446744073709551615",
     [](std::string_view v, SimOptions& o, std::string& why) {
       why = "the seed must be a whole number from 0 to 18446744073709551615";
       return ParseWholeNumber(v, o.seed);
     }},
    {"points", "N", "\"POIN?\" answers N, whatever the analyzer holds",
     [](std::string_view v, SimOptions& o, std::string& why) {
       int n = 0;
       why = "the point count must be a whole number";
       if (!ParseWholeNumber(v, n)) return false;
       o.points = n;
       return true;
     }},
    {"start", "HZ", "\"STAR?\" answers HZ, whatever the analyzer holds",
     [](std::string_view v, SimOptions& o, std::string& why) { return Frequency(v, o.start, why); }},
    {"stop", "HZ", "\"STOP?\" answers HZ, whatever the analyzer holds",
     [](std::string_view v, SimOptions& o, std::string& why) { return Frequency(v, o.stop, why); }},
    {"nolistener", "", "nothing answers at any address",
     [](std::string_view v, SimOptions& o, std::string& why) {
       why = "nolistener takes no value";
       o.noListener = true;
       return v.empty();
     }},
    {"sweep_s", "SECONDS", "the sweep time at power-on and preset (no shorter than the automatic one)",
     [](std::string_view v, SimOptions& o, std::string& why) {
       why = "the sweep time must be a number of seconds above 0 and at most 86400";
       o.sweepS = Within(ParseNumber(v), 0.0, kLongestSweepS, false);
       return o.sweepS.has_value();
     }},
    {"timescale", "F",
     "the clock runs F times faster than the wall clock; without it sweeps and timeouts take no time",
     [](std::string_view v, SimOptions& o, std::string& why) {
       why = "the time scale must be a number above 0 and at most 1000000";
       const std::optional<double> f = Within(ParseNumber(v), 0.0, 1e6, false);
       o.timescale = f.value_or(0.0);
       return f.has_value();
     }},
    {"ifbw", "HZ", "the IF bandwidth at power-on and preset, 10 to 6000 Hz (the next step up)",
     [](std::string_view v, SimOptions& o, std::string& why) {
       why = "the IF bandwidth must be a number of Hz from 10 to 6000 (or with a unit: 3k)";
       o.ifbwHz = Within(ParseFrequencyText(v), kIfBandwidths.front(), kIfBandwidths.back(), true);
       return o.ifbwHz.has_value();
     }},
    {"cal", "TYPE",
     "a test set with modelled errors, calibrated at power-on: none response rai s11 s22 full2 trl2 one2",
     [](std::string_view v, SimOptions& o, std::string& why) {
       why = "the calibration must be none, response, rai, s11, s22, full2, trl2 or one2";
       const std::string name = ToLower(v);
       // "none" still sets the option, which asks for the modelled test set without a calibration;
       // leaving cal out leaves the test set alone.
       if (name == "none") {
         o.cal = CalType::kNone;
         return true;
       }
       const CalTypeInfo* type = FindCalTypeOption(name);
       if (type != nullptr) o.cal = type->type;
       return type != nullptr;
     }},
};

struct FaultOption {
  std::string_view key;
  FaultKind kind;
  std::string_view reply;
};

// reply is used by the kReply kind alone, which makes garbage, nan and huge one fault with three
// texts.
constexpr FaultOption kFaultOptions[] = {
    {"timeout", FaultKind::kTimeout, ""},
    {"garbage", FaultKind::kReply, SimBus::kGarbageReply},
    {"nan", FaultKind::kReply, SimBus::kNanReply},
    {"huge", FaultKind::kReply, SimBus::kHugeReply},
    {"short", FaultKind::kShort, ""},
    {"nonfinite", FaultKind::kNonFinite, ""},
    {"vanish", FaultKind::kVanish, ""},
    {"junk", FaultKind::kJunk, ""},
    {"endless", FaultKind::kEndless, ""},
    {"damage", FaultKind::kDamage, ""},
    {"noseparators", FaultKind::kNoSeparators, ""},
    {"form4text", FaultKind::kForm4Text, ""},
    {"bigcount", FaultKind::kCountHigh, ""},
    {"smallcount", FaultKind::kCountLow, ""},
    {"badcount", FaultKind::kCountGarbled, ""},
};

// The key is a pointer to member, so one search serves both tables; nullptr means no row has that
// name.
template <class Row, std::size_t N>
const Row* Find(const Row (&rows)[N], std::string_view name, std::string_view Row::*key) {
  for (const Row& r : rows)
    if (r.*key == name) return &r;
  return nullptr;
}

// The end-of-string byte, compared in 7 or all 8 bits as the descriptor says.
bool IsEos(const DeviceSettings& d, char byte) {
  // Through unsigned char a byte above 127 stays positive and can equal eosChar. With EOS 0x0A,
  // the byte 0x8A matches in 7 bits but not in 8.
  const int c = static_cast<unsigned char>(byte);
  return d.eosAllBits ? c == d.eosChar : (c & 0x7F) == (d.eosChar & 0x7F);
}

}  // namespace

SimBus::SimBus(std::uint64_t seed) : analyzer_(seed) {}

std::unique_ptr<Bus> SimBus::FromArguments(std::string_view rest, std::string& error) {
  SimOptions parsed;
  if (!ParseOptions(rest, parsed, error)) return nullptr;
  auto bus = std::make_unique<SimBus>(parsed.seed);
  ApplyOptions(parsed, bus->analyzer_);
  return bus;
}

std::string SimBus::OptionHelp(std::string_view indent) {
  std::string text;
  for (const OptionRow& r : kOptions)
    text += std::string(indent) + std::string(r.name) + (r.value.empty() ? "" : "=" + std::string(r.value)) + "  " +
            std::string(r.help) + "\n";
  text += std::string(indent) + "FAULT=CMD  a fault on every occurrence of command CMD (IDN?, OUTPDATA), FAULT one of\n" +
          std::string(indent) + " ";
  for (const FaultOption& f : kFaultOptions) text += " " + std::string(f.key);
  return text + "\n";
}

void SimBus::ApplyOptions(const SimOptions& options, SimulatedAnalyzer& analyzer) {
  analyzer.ReportPoints(options.points);
  analyzer.ReportStart(options.start);
  analyzer.ReportStop(options.stop);
  if (options.noListener) analyzer.SetListening(false);
  for (const Fault& f : options.faults) analyzer.InjectFault(f);
  if (options.timescale > 0.0) analyzer.clock().SetScale(options.timescale);
  if (options.ifbwHz) analyzer.SetPresetIfBandwidth(*options.ifbwHz);
  if (options.sweepS) analyzer.SetPresetSweepTime(*options.sweepS);
  // The test set must be switched first: TakeCalibration copies the error terms of the grid as it
  // stands, so in the other order it would take those of the earlier test set.
  if (options.cal) {
    analyzer.UseModelledTestSet();
    if (*options.cal != CalType::kNone) analyzer.TakeCalibration(*options.cal);
  }
}

bool SimBus::ParseOptions(std::string_view rest, SimOptions& out, std::string& error) {
  const BusArguments args = SplitBusArguments(rest);
  std::vector<std::pair<std::string, std::string>> options = args.options;
  // "sim:nolistener" arrives as the positional item.
  if (!args.positional.empty()) options.insert(options.begin(), {args.positional, std::string()});

  // Parsing fills a local copy, so out keeps its old contents when any option is refused. A
  // repeated setting overwrites the one before it.
  SimOptions parsed;
  for (const auto& [key, value] : options) {
    const std::string lower = ToLower(key);
    const std::string where = "sim: " + key + (value.empty() ? "" : "=" + value);
    if (const OptionRow* option = Find(kOptions, lower, &OptionRow::name)) {
      std::string why;
      if (!option->apply(value, parsed, why)) {
        error = where + ": " + why;
        return false;
      }
      continue;
    }
    const FaultOption* fault = Find(kFaultOptions, lower, &FaultOption::key);
    if (fault == nullptr) {
      error = "sim: unknown option \"" + key + "\"; usage: " + std::string(kUsage);
      return false;
    }
    // A misspelt command is refused here, since a fault on it would never strike.
    if (!SimulatedAnalyzer::KnowsCommand(value)) {
      error = where + ": \"" + value + "\" is not an analyzer command (e.g. IDN?, POIN?, OUTPDATA)";
      return false;
    }
    parsed.faults.push_back({value, fault->kind, std::string(fault->reply)});
  }
  out = std::move(parsed);
  return true;
}

// The pointer is kept, not owned: the signal must stay alive until another, or null, replaces it.
bool SimBus::WakeOnStop(const StopSignal* stop) {
  stop_ = stop;
  return true;
}

SimulatedAnalyzer::StopCheck SimBus::StopCheck() const {
  // An empty check tells the clock that nothing can interrupt, so a scaled wait sleeps through in
  // one go.
  if (stop_ == nullptr) return {};
  return [stop = stop_] { return stop->requested(); };
}

std::optional<std::chrono::microseconds> SimBus::TimeoutOf(const Device& d) const {
  return d.Timeout();
}

bool SimBus::Answers(const Device& d) const {
  return d.pad == SimulatedAnalyzer::kAddress && d.sad == 0 && analyzer_.listening();
}

// Hands over one piece, in chunks if a held parser leaves too little room. taken runs on across
// the pieces of a write, so a failure reports the bytes accepted up to then; nullopt means all
// went in.
std::optional<int> SimBus::Deliver(std::string_view bytes, bool end,
                                   const std::optional<std::chrono::microseconds>& deadline, long& taken) {
  using Wait = SimulatedAnalyzer::WaitResult;
  while (!bytes.empty()) {
    const std::size_t room = analyzer_.InputRoom();
    if (room == 0) {
      std::optional<std::chrono::microseconds> left;
      // The deadline is fixed for the whole write, so each wait gets just what is left of it, and
      // 0 rather than a negative time once it has passed.
      if (deadline) left = std::max(*deadline - analyzer_.clock().Now(), std::chrono::microseconds(0));
      const Wait waited = analyzer_.AwaitInputRoom(left, StopCheck());
      if (waited == Wait::kStopped) return SetStatus(ERR, EABO, taken);
      if (waited == Wait::kTimedOut) return SetStatus(ERR | TIMO, EABO, taken);
      continue;
    }
    const std::size_t n = std::min(room, bytes.size());
    // Only the chunk that finishes the piece carries EOI. Receive answers false when a vanish
    // fault struck while it ran these bytes, and they then go uncounted.
    if (!analyzer_.Receive(bytes.substr(0, n), end && n == bytes.size())) return SetStatus(ERR, ENOL, taken);
    taken += static_cast<long>(n);
    bytes.remove_prefix(n);
  }
  return std::nullopt;
}

int SimBus::Write(int /*ud*/, Device& d, std::string_view bytes) {
  if (!Answers(d)) return SetStatus(ERR, ENOL, 0);
  const std::optional<std::chrono::microseconds> timeout = TimeoutOf(d);
  std::optional<std::chrono::microseconds> deadline;
  if (timeout) deadline = analyzer_.clock().Now() + *timeout;
  long taken = 0;
  // With EOI on the EOS byte, each one ends a piece the analyzer sees with EOI.
  while (!bytes.empty()) {
    std::size_t piece = bytes.size();
    if (d.eosWrite) {
      const auto eos = std::find_if(bytes.begin(), bytes.end(), [&](char c) { return IsEos(d, c); });
      if (eos != bytes.end()) piece = static_cast<std::size_t>(eos - bytes.begin()) + 1;
    }
    // With LF as EOS and eosWrite set, "A\nB" goes as "A\n" with EOI, then "B" with EOI only if
    // sendEoi is set.
    const bool eoi = (d.eosWrite && IsEos(d, bytes[piece - 1])) || (piece == bytes.size() && d.sendEoi);
    if (const std::optional<int> failed = Deliver(bytes.substr(0, piece), eoi, deadline, taken)) return *failed;
    bytes.remove_prefix(piece);
  }
  return SetStatus(CMPL, 0, taken);
}

int SimBus::Read(int /*ud*/, Device& d, char* buffer, std::size_t count) {
  using Wait = SimulatedAnalyzer::WaitResult;
  const std::optional<std::chrono::microseconds> timeout = TimeoutOf(d);
  if (!Answers(d)) {
    // With no listener the read still uses up its timeout on the analyzer's clock; TNONE counts as
    // 0 here, since no reply can come.
    const bool stopped = !analyzer_.clock().Advance(timeout.value_or(std::chrono::microseconds(0)), StopCheck());
    return SetStatus(stopped ? ERR : ERR | TIMO, EABO, 0);
  }
  const Wait waited = analyzer_.AwaitReply(timeout, StopCheck());
  if (waited != Wait::kReady) return SetStatus(waited == Wait::kStopped ? ERR : ERR | TIMO, EABO, 0);
  std::size_t limit = count;
  bool eosHit = false;
  // Limits the take to the first EOS byte within count, so what follows it stays for the next
  // read. For "1\n2\n" and LF the first read gets 2 bytes and END.
  if (d.eosRead) {
    const std::string_view pending = analyzer_.PendingReply().substr(0, limit);
    const auto eos = std::find_if(pending.begin(), pending.end(), [&](char c) { return IsEos(d, c); });
    if (eos != pending.end()) {
      limit = static_cast<std::size_t>(eos - pending.begin()) + 1;
      eosHit = true;
    }
  }
  bool end = false;
  const std::size_t n = analyzer_.TakeReply(buffer, limit, end);
  return SetStatus(CMPL | ((end || eosHit) ? END : 0), 0, static_cast<long>(n));
}

int SimBus::GoToLocal(int /*ud*/, Device& d) {
  if (Answers(d)) analyzer_.GoToLocal();
  return SetStatus(CMPL, 0, 0);
}

}  // namespace quorlin::sim
