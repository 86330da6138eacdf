#include "simulator/simulated_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "simulator/command_table.h"
#include "simulator/command_text.h"
#include "simulator/data_array.h"

namespace quorlin::sim {

namespace {

// Drops the older half once a log reaches twice kLogKept: bounded, and cheap per entry.
void Remember(std::vector<std::string>& log, std::string entry) {
  if (log.size() >= 2 * SimulatedAnalyzer::kLogKept)
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(SimulatedAnalyzer::kLogKept));
  log.push_back(std::move(entry));
}

}  // namespace

SimulatedAnalyzer::SimulatedAnalyzer(std::uint64_t seed) : dut_(seed) {}

bool SimulatedAnalyzer::KnowsCommand(std::string_view command) {
  const std::string upper = ToUpper(TrimBlanks(command));
  const std::optional<FoundCommand> parsed = FindCommand(upper);
  if (!parsed) return false;
  const std::string_view name = parsed->command->name;
  // The whole text must be the mnemonic (plus '?'), not a command with a value.
  return upper == (parsed->query ? std::string(name) + "?" : std::string(name));
}

void SimulatedAnalyzer::Preset() { settings_ = Settings{}; }

double SimulatedAnalyzer::SweepTime() const {
  return settings_.sweepTimeS > 0.0 ? settings_.sweepTimeS : settings_.points * kAutoSweepPerPoint;
}

double SimulatedAnalyzer::PointFrequency(int i) const {
  const int n = settings_.points;
  if (n < 2) return settings_.startHz;
  return settings_.startHz + i * ((settings_.stopHz - settings_.startHz) / (n - 1));
}

bool SimulatedAnalyzer::Receive(std::string_view bytes) {
  if (!listening_) return false;
  remote_ = true;
  while (!bytes.empty()) {
    const std::size_t semicolon = bytes.find(';');
    partial_.append(bytes.substr(0, semicolon));
    if (semicolon == std::string_view::npos) break;
    bytes.remove_prefix(semicolon + 1);
    std::string command = std::move(partial_);
    partial_.clear();
    if (!Execute(command)) return false;
  }
  // Endless text without ';' is noise, not a command: drop it rather than grow.
  constexpr std::size_t kLongestCommand = 4096;
  if (partial_.size() > kLongestCommand) {
    Remember(ignored_, ToUpper(TrimBlanks(std::string_view(partial_).substr(0, 64))));
    partial_.clear();
  }
  return true;
}

std::size_t SimulatedAnalyzer::TakeReply(char* out, std::size_t max, bool& end) {
  end = false;
  if (replyPos_ >= reply_.size()) return 0;
  const std::size_t n = std::min(max, reply_.size() - replyPos_);
  if (n > 0) std::memcpy(out, reply_.data() + replyPos_, n);
  replyPos_ += n;
  if (replyPos_ == reply_.size() && endless_) {
    replyPos_ = 0;
  } else if (replyPos_ == reply_.size()) {
    end = true;
    reply_.clear();
    replyPos_ = 0;
  }
  return n;
}

bool SimulatedAnalyzer::ReplyWaiting() const { return replyPos_ < reply_.size(); }

std::string_view SimulatedAnalyzer::PendingReply() const {
  return std::string_view(reply_).substr(std::min(replyPos_, reply_.size()));
}

void SimulatedAnalyzer::InjectFault(Fault fault) {
  std::string command = ToUpper(TrimBlanks(fault.command));
  while (!command.empty() && command.back() == ';') command.pop_back();
  fault.command = std::string(TrimBlanks(command));
  faults_.push_back({std::move(fault), 0});
}

void SimulatedAnalyzer::ClearFaults() { faults_.clear(); }

const Fault* SimulatedAnalyzer::StrikingFault(std::string_view mnemonic) {
  const Fault* striking = nullptr;
  for (ArmedFault& armed : faults_) {
    if (armed.fault.command != mnemonic) continue;
    const int occurrence = armed.seen++;
    const Fault& f = armed.fault;
    const bool strikes = occurrence >= f.skip && (f.times < 0 || occurrence - f.skip < f.times);
    if (strikes && striking == nullptr) striking = &f;
  }
  return striking;
}

void SimulatedAnalyzer::Answer(std::string reply) {
  reply_ = std::move(reply);
  replyPos_ = 0;
  endless_ = false;
}

void SimulatedAnalyzer::DamageArray(FaultKind kind, OutputFormat format, std::string& array) const {
  if (format == OutputFormat::kForm4) {
    // The first number's last exponent digit.
    if (kind == FaultKind::kDamage && array.size() >= kForm4FieldBytes) array[kForm4FieldBytes - 1] = 'X';
    if (kind == FaultKind::kNoSeparators) std::replace_if(array.begin(), array.end(), [](char c) { return c == ',' || c == '\n'; }, ' ');
    return;
  }
  if (array.size() < kForm5HeaderBytes) return;
  char* const countBytes = array.data() + kForm5CountOffset;
  const unsigned count =
      static_cast<unsigned char>(countBytes[0]) | static_cast<unsigned>(static_cast<unsigned char>(countBytes[1])) << 8;
  const auto setCount = [&](unsigned n) {
    countBytes[0] = static_cast<char>(n & 0xFFu);
    countBytes[1] = static_cast<char>((n >> 8) & 0xFFu);
  };
  if (kind == FaultKind::kDamage) array[1] = 'X';  // the 'A' of "#A"
  if (kind == FaultKind::kCountHigh) setCount(count + kForm5BytesPerPoint);
  if (kind == FaultKind::kCountLow) setCount(count - kForm5BytesPerPoint);
  if (kind == FaultKind::kCountGarbled) countBytes[0] = countBytes[1] = '?';
}

std::string SimulatedAnalyzer::DataArray(bool nanFirst, OutputFormat format) const {
  const int n = settings_.points;
  const int averages = settings_.averaging ? settings_.averagingFactor : 1;
  std::vector<Complex> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    values[static_cast<std::size_t>(i)] = dut_.Measured(settings_.sparam, PointFrequency(i), sweeps_, i, averages);
  if (settings_.smoothing) {
    const int half = static_cast<int>(settings_.smoothingAperture / 100.0 * (n - 1) / 2.0);
    if (half >= 1) {
      const std::vector<Complex> raw = values;
      for (int i = 0; i < n; ++i) {
        const int lo = std::max(0, i - half), hi = std::min(n - 1, i + half);
        Complex sum;
        for (int k = lo; k <= hi; ++k) sum = sum + raw[static_cast<std::size_t>(k)];
        const double count = hi - lo + 1;
        values[static_cast<std::size_t>(i)] = {sum.real / count, sum.imag / count};
      }
    }
  }
  if (nanFirst) values[0].real = std::numeric_limits<double>::quiet_NaN();

  return EncodeDataArray(format, values);
}

bool SimulatedAnalyzer::Execute(std::string_view raw) {
  const std::string command = ToUpper(TrimBlanks(raw));
  if (command.empty()) return true;
  const std::optional<FoundCommand> parsed = FindCommand(command);
  const std::optional<std::optional<double>> value =
      parsed ? ParseArgument(parsed->query ? Arg::kNone : parsed->command->arg, parsed->argument) : std::nullopt;
  if (!value) {
    Remember(ignored_, command);
    return true;
  }
  const Command& m = *parsed->command;

  const std::string key = std::string(m.name) + (parsed->query ? "?" : "");
  const Fault* fault = StrikingFault(key);
  if (fault != nullptr && fault->kind == FaultKind::kVanish) {
    listening_ = false;
    partial_.clear();
    return false;
  }
  Remember(log_, command);

  const CommandCall call{m.which, *value, fault};
  std::optional<std::string> reply;
  if (parsed->query) {
    reply = m.query(*this, call);
  } else {
    reply = m.action(*this, call);
  }
  // Only OUTPDATA's action has a reply: a data array.
  const bool dataArray = !parsed->query && reply.has_value();

  if (fault != nullptr) {
    switch (fault->kind) {
      case FaultKind::kTimeout: Answer(std::string()); return true;
      case FaultKind::kReply: Answer(fault->reply); return true;
      case FaultKind::kShort:
        if (reply && dataArray) {
          reply->resize(DataArrayBytes(settings_.format, static_cast<std::size_t>(settings_.points / 2)));
        } else if (reply) {
          reply->resize(reply->size() / 2);
        }
        break;
      case FaultKind::kNonFinite:
        if (reply && !dataArray) reply = "NaN\n";
        break;
      case FaultKind::kJunk:
        if (reply && !dataArray && !reply->empty() && reply->back() == '\n') reply->insert(reply->size() - 1, " junk");
        break;
      case FaultKind::kEndless:
        if (reply && !reply->empty() && reply->back() == '\n' && !dataArray) reply->pop_back();
        break;
      default: break;
    }
  }
  if (reply) Answer(std::move(*reply));
  if (reply && fault != nullptr && fault->kind == FaultKind::kEndless) endless_ = !reply_.empty();
  return true;
}

}  // namespace quorlin::sim
