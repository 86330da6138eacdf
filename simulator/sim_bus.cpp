#include "simulator/sim_bus.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "base/frequency_text.h"
#include "gpib/bus_arguments.h"
#include "gpib/timeout.h"
#include "simulator/command_text.h"

namespace quorlin::sim {

using namespace gpib;

SimBus::SimBus(std::uint64_t seed) : analyzer_(seed) {}

std::unique_ptr<Bus> SimBus::FromArguments(std::string_view rest, std::string& error) {
  SimOptions parsed;
  if (!ParseOptions(rest, parsed, error)) return nullptr;
  auto bus = std::make_unique<SimBus>(parsed.seed);
  ApplyOptions(parsed, bus->analyzer_);
  return bus;
}

void SimBus::ApplyOptions(const SimOptions& options, SimulatedAnalyzer& analyzer) {
  analyzer.ReportPoints(options.points);
  analyzer.ReportStart(options.start);
  analyzer.ReportStop(options.stop);
  if (options.noListener) analyzer.SetListening(false);
  for (const Fault& f : options.faults) analyzer.InjectFault(f);
}

bool SimBus::ParseOptions(std::string_view rest, SimOptions& out, std::string& error) {
  const BusArguments args = SplitBusArguments(rest);
  std::vector<std::pair<std::string, std::string>> options = args.options;
  // "sim:nolistener" arrives as the positional item.
  if (!args.positional.empty()) options.insert(options.begin(), {args.positional, std::string()});

  struct FaultOption {
    std::string_view key;
    FaultKind kind;
    std::string_view reply;
  };
  static constexpr FaultOption kFaultOptions[] = {
      {"timeout", FaultKind::kTimeout, ""},
      {"garbage", FaultKind::kReply, kGarbageReply},
      {"nan", FaultKind::kReply, kNanReply},
      {"huge", FaultKind::kReply, kHugeReply},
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

  std::uint64_t seed = 1;
  std::optional<int> points;
  std::optional<double> start;
  std::optional<double> stop;
  bool noListener = false;
  std::vector<Fault> faults;
  for (const auto& [key, value] : options) {
    const std::string lower = ToLower(key);
    const std::string where = "sim: " + key + (value.empty() ? "" : "=" + value);
    if (lower == "seed") {
      if (!ParseWholeNumber(value, seed)) {
        error = where + ": the seed must be a whole number from 0 to 18446744073709551615";
        return false;
      }
    } else if (lower == "points") {
      int n = 0;
      if (!ParseWholeNumber(value, n)) {
        error = where + ": the point count must be a whole number";
        return false;
      }
      points = n;
    } else if (lower == "start" || lower == "stop") {
      const std::optional<double> hz = ParseFrequencyText(value);
      if (!hz) {
        error = where + ": the frequency must be a number of Hz, or with a unit (300kHz, 1.5G)";
        return false;
      }
      (lower == "start" ? start : stop) = hz;
    } else if (lower == "nolistener") {
      if (!value.empty()) {
        error = where + ": nolistener takes no value";
        return false;
      }
      noListener = true;
    } else {
      const FaultOption* fault = nullptr;
      for (const FaultOption& f : kFaultOptions)
        if (f.key == lower) fault = &f;
      if (fault == nullptr) {
        error = "sim: unknown option \"" + key + "\"; usage: " + std::string(kUsage);
        return false;
      }
      if (!SimulatedAnalyzer::KnowsCommand(value)) {
        error = where + ": \"" + value + "\" is not an analyzer command (e.g. IDN?, POIN?, OUTPDATA)";
        return false;
      }
      Fault f;
      f.command = value;
      f.kind = fault->kind;
      f.reply = std::string(fault->reply);
      faults.push_back(std::move(f));
    }
  }

  out = {seed, points, start, stop, noListener, std::move(faults)};
  return true;
}

std::chrono::microseconds SimBus::TimeoutOf(const Device& d) const {
  return TimeoutDuration(d.timeoutCode).value_or(std::chrono::microseconds(0));
}

bool SimBus::Answers(const Device& d) const {
  return d.pad == SimulatedAnalyzer::kAddress && d.sad == 0 && analyzer_.listening();
}

int SimBus::Write(int /*ud*/, Device& d, std::string_view bytes) {
  if (!Answers(d)) return SetStatus(ERR, ENOL, 0);
  if (!analyzer_.Receive(bytes)) return SetStatus(ERR, ENOL, 0);
  return SetStatus(CMPL, 0, static_cast<long>(bytes.size()));
}

int SimBus::Read(int /*ud*/, Device& d, char* buffer, std::size_t count) {
  if (!Answers(d) || !analyzer_.ReplyWaiting()) {
    analyzer_.clock().Advance(TimeoutOf(d));
    return SetStatus(ERR | TIMO, EABO, 0);
  }
  std::size_t limit = count;
  bool eosHit = false;
  if (d.eosRead) {
    const std::string_view pending = analyzer_.PendingReply().substr(0, limit);
    for (std::size_t i = 0; i < pending.size(); ++i) {
      const int c = static_cast<unsigned char>(pending[i]);
      if (d.eosAllBits ? c == d.eosChar : (c & 0x7F) == (d.eosChar & 0x7F)) {
        limit = i + 1;
        eosHit = true;
        break;
      }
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
