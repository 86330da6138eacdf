#include "simulator/simulated_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "simulator/command_text.h"

namespace quorlin::sim {

namespace {

enum class Arg { kNone, kNumber, kFrequency, kTime, kOptionalFrequency, kOnOff };

struct Mnemonic {
  std::string_view name;
  Arg arg;
  bool query;    // has a "?" form
  bool command;  // has a form without "?"
};

constexpr Mnemonic kMnemonics[] = {
    {"IDN", Arg::kNone, true, false},
    {"OUTPDATA", Arg::kNone, false, true},
    {"POIN", Arg::kNumber, true, true},
    {"STAR", Arg::kFrequency, true, true},
    {"STOP", Arg::kFrequency, true, true},
    {"CENT", Arg::kFrequency, true, true},
    {"SPAN", Arg::kFrequency, true, true},
    {"SWET", Arg::kTime, true, true},
    {"REFP", Arg::kNumber, true, true},
    {"REFV", Arg::kNumber, true, true},
    {"AVERFACT", Arg::kNumber, true, true},
    {"AVERO", Arg::kNone, true, false},
    {"AVERON", Arg::kNone, false, true},
    {"AVEROFF", Arg::kNone, false, true},
    {"SMOOAPER", Arg::kNumber, true, true},
    {"SMOOO", Arg::kNone, true, false},
    {"SMOOON", Arg::kNone, false, true},
    {"SMOOOFF", Arg::kNone, false, true},
    {"ATTP1", Arg::kNumber, true, true},
    {"ATTP2", Arg::kNumber, true, true},
    {"CHAN1", Arg::kNone, false, true},
    {"CHAN2", Arg::kNone, false, true},
    {"S11", Arg::kNone, false, true},
    {"S21", Arg::kNone, false, true},
    {"S12", Arg::kNone, false, true},
    {"S22", Arg::kNone, false, true},
    {"FORM4", Arg::kNone, false, true},
    {"FORM5", Arg::kNone, false, true},
    {"SING", Arg::kNone, false, true},
    {"CONT", Arg::kNone, false, true},
    {"WAIT", Arg::kNone, false, true},
    {"PRES", Arg::kNone, false, true},
    {"MARK1", Arg::kOptionalFrequency, false, true},
    {"MARK2", Arg::kOptionalFrequency, false, true},
    {"MARK3", Arg::kOptionalFrequency, false, true},
    {"MARK4", Arg::kOptionalFrequency, false, true},
    {"DEBU", Arg::kOnOff, false, true},
};

struct Parsed {
  const Mnemonic* mnemonic = nullptr;
  bool query = false;
  std::string_view argument;  // trimmed; empty for queries
};

// The longest known mnemonic the command starts with, so "AVERFACT" wins
// over a shorter match and "POIN401" still reads as POIN with 401.
std::optional<Parsed> Parse(std::string_view command) {
  const Mnemonic* best = nullptr;
  for (const Mnemonic& m : kMnemonics)
    if (command.substr(0, m.name.size()) == m.name && (best == nullptr || m.name.size() > best->name.size()))
      best = &m;
  if (best == nullptr) return std::nullopt;
  Parsed parsed;
  parsed.mnemonic = best;
  std::string_view rest = TrimBlanks(command.substr(best->name.size()));
  if (!rest.empty() && rest.front() == '?') {
    parsed.query = true;
    if (!best->query || !TrimBlanks(rest.substr(1)).empty()) return std::nullopt;
    return parsed;
  }
  if (!best->command) return std::nullopt;
  parsed.argument = rest;
  return parsed;
}

struct Unit {
  std::string_view suffix;
  double scale;
};
constexpr Unit kFrequencyUnits[] = {{"GHZ", 1e9}, {"MHZ", 1e6}, {"KHZ", 1e3}, {"HZ", 1.0}};
constexpr Unit kTimeUnits[] = {{"MS", 1e-3}, {"US", 1e-6}, {"S", 1.0}};

template <std::size_t N>
std::optional<double> ParseWithUnit(std::string_view text, const Unit (&units)[N]) {
  for (const Unit& u : units) {
    if (text.size() > u.suffix.size() && text.substr(text.size() - u.suffix.size()) == u.suffix) {
      const std::optional<double> v = ParseNumber(text.substr(0, text.size() - u.suffix.size()));
      if (v) return *v * u.scale;
      return std::nullopt;
    }
  }
  return ParseNumber(text);
}

int ClampRound(double v, int low, int high) {
  return static_cast<int>(std::lround(std::clamp(v, static_cast<double>(low), static_cast<double>(high))));
}

void AppendField(std::string& out, double value) {
  // Right-aligned in 24 bytes; our numbers are at most 22 characters long.
  const std::size_t start = out.size();
  AppendExponentText(out, value);
  const std::size_t length = out.size() - start;
  if (length < 24) out.insert(start, 24 - length, ' ');
}

void AppendFloat(std::string& out, double value) {
  const float f = static_cast<float>(value);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFFu);
}

}  // namespace

SimulatedAnalyzer::SimulatedAnalyzer(std::uint64_t seed) : dut_(seed) {}

bool SimulatedAnalyzer::KnowsCommand(std::string_view command) {
  const std::string upper = ToUpper(TrimBlanks(command));
  const std::optional<Parsed> parsed = Parse(upper);
  if (!parsed) return false;
  const std::string_view name = parsed->mnemonic->name;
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
    ignored_.push_back(ToUpper(TrimBlanks(std::string_view(partial_).substr(0, 64))));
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
    if (kind == FaultKind::kDamage && array.size() >= 24) array[23] = 'X';
    if (kind == FaultKind::kNoSeparators) std::replace_if(array.begin(), array.end(), [](char c) { return c == ',' || c == '\n'; }, ' ');
    return;
  }
  if (array.size() < 4) return;
  const unsigned count = static_cast<unsigned char>(array[2]) | static_cast<unsigned>(static_cast<unsigned char>(array[3])) << 8;
  const auto setCount = [&](unsigned n) {
    array[2] = static_cast<char>(n & 0xFFu);
    array[3] = static_cast<char>((n >> 8) & 0xFFu);
  };
  if (kind == FaultKind::kDamage) array[1] = 'X';
  if (kind == FaultKind::kCountHigh) setCount(count + 8);
  if (kind == FaultKind::kCountLow) setCount(count - 8);
  if (kind == FaultKind::kCountGarbled) array[2] = array[3] = '?';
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

  std::string out;
  if (format == OutputFormat::kForm4) {
    out.reserve(static_cast<std::size_t>(n) * 50);
    for (const Complex& v : values) {
      AppendField(out, v.real);
      out += ',';
      AppendField(out, v.imag);
      out += '\n';
    }
  } else {
    const unsigned bytes = static_cast<unsigned>(n) * 8u;  // at most 12 808: fits two bytes
    out.reserve(4 + bytes);
    out += "#A";
    out += static_cast<char>(bytes & 0xFFu);
    out += static_cast<char>((bytes >> 8) & 0xFFu);
    for (const Complex& v : values) {
      AppendFloat(out, v.real);
      AppendFloat(out, v.imag);
    }
  }
  return out;
}

bool SimulatedAnalyzer::Execute(std::string_view raw) {
  const std::string command = ToUpper(TrimBlanks(raw));
  if (command.empty()) return true;
  const std::optional<Parsed> parsed = Parse(command);
  if (!parsed) {
    ignored_.push_back(command);
    return true;
  }
  const Mnemonic& m = *parsed->mnemonic;
  const std::string_view arg = parsed->argument;

  std::optional<double> value;
  if (!parsed->query) {
    bool ok = true;
    switch (m.arg) {
      case Arg::kNone: ok = arg.empty(); break;
      case Arg::kNumber: value = ParseNumber(arg); ok = value.has_value(); break;
      case Arg::kFrequency: value = ParseWithUnit(arg, kFrequencyUnits); ok = value.has_value(); break;
      case Arg::kTime: value = ParseWithUnit(arg, kTimeUnits); ok = value.has_value(); break;
      case Arg::kOptionalFrequency:
        if (!arg.empty()) {
          value = ParseWithUnit(arg, kFrequencyUnits);
          ok = value.has_value();
        }
        break;
      case Arg::kOnOff:
        if (arg == "ON" || arg == "1") value = 1.0;
        else if (arg == "OFF" || arg == "0") value = 0.0;
        ok = value.has_value();
        break;
    }
    if (!ok) {
      ignored_.push_back(command);
      return true;
    }
  }

  const std::string key = std::string(m.name) + (parsed->query ? "?" : "");
  const Fault* fault = StrikingFault(key);
  if (fault != nullptr && fault->kind == FaultKind::kVanish) {
    listening_ = false;
    partial_.clear();
    return false;
  }
  log_.push_back(command);

  Settings& s = settings_;
  const std::string_view name = m.name;
  std::optional<std::string> reply;
  bool dataArray = false;
  if (parsed->query) {
    double number = 0.0;
    if (name == "IDN") reply = std::string(kIdentification) + "\n";
    else if (name == "POIN") number = reportedPoints_.value_or(s.points);
    else if (name == "STAR") number = reportedStart_.value_or(s.startHz);
    else if (name == "STOP") number = reportedStop_.value_or(s.stopHz);
    else if (name == "CENT") number = (s.startHz + s.stopHz) / 2.0;
    else if (name == "SPAN") number = s.stopHz - s.startHz;
    else if (name == "SWET") number = SweepTime();
    else if (name == "REFP") number = s.refPos;
    else if (name == "REFV") number = s.refVal;
    else if (name == "AVERFACT") number = s.averagingFactor;
    else if (name == "SMOOAPER") number = s.smoothingAperture;
    else if (name == "AVERO") number = s.averaging ? 1 : 0;
    else if (name == "SMOOO") number = s.smoothing ? 1 : 0;
    else if (name == "ATTP1") number = s.attenuationDb[0];
    else if (name == "ATTP2") number = s.attenuationDb[1];
    if (!reply) reply = FormatReply(number);
  } else if (name == "OUTPDATA") {
    dataArray = true;
    const bool asForm4 = fault != nullptr && fault->kind == FaultKind::kForm4Text;
    reply = DataArray(fault != nullptr && fault->kind == FaultKind::kNonFinite,
                      asForm4 ? OutputFormat::kForm4 : s.format);
    if (fault != nullptr) DamageArray(fault->kind, s.format, *reply);
  } else if (name == "POIN") {
    s.points = ClampRound(*value, kMinPoints, kMaxPoints);
  } else if (name == "STAR") {
    s.startHz = std::clamp(*value, kMinHz, kMaxHz);
    s.stopHz = std::max(s.stopHz, s.startHz);
  } else if (name == "STOP") {
    s.stopHz = std::clamp(*value, kMinHz, kMaxHz);
    s.startHz = std::min(s.startHz, s.stopHz);
  } else if (name == "CENT" || name == "SPAN") {
    const double centre = name == "CENT" ? std::clamp(*value, kMinHz, kMaxHz) : (s.startHz + s.stopHz) / 2.0;
    const double span = name == "SPAN" ? std::clamp(*value, 0.0, kMaxHz - kMinHz) : s.stopHz - s.startHz;
    s.startHz = std::max(kMinHz, centre - span / 2.0);
    s.stopHz = std::min(kMaxHz, centre + span / 2.0);
  } else if (name == "SWET") {
    s.sweepTimeS = std::clamp(*value, 0.0, 86400.0);
  } else if (name == "REFP") {
    s.refPos = std::clamp(*value, 0.0, 10.0);
  } else if (name == "REFV") {
    s.refVal = std::clamp(*value, -500.0, 500.0);
  } else if (name == "AVERFACT") {
    s.averagingFactor = ClampRound(*value, 1, 999);
  } else if (name == "AVERON" || name == "AVEROFF") {
    s.averaging = name == "AVERON";
  } else if (name == "SMOOAPER") {
    s.smoothingAperture = std::clamp(*value, 0.05, 20.0);
  } else if (name == "SMOOON" || name == "SMOOOFF") {
    s.smoothing = name == "SMOOON";
  } else if (name == "ATTP1" || name == "ATTP2") {
    s.attenuationDb[name == "ATTP1" ? 0 : 1] = 10.0 * ClampRound(*value / 10.0, 0, 7);
  } else if (name == "CHAN1" || name == "CHAN2") {
    s.channel = name == "CHAN1" ? 1 : 2;
  } else if (name == "S11" || name == "S21" || name == "S12" || name == "S22") {
    s.sparam = static_cast<SparamIndex>(std::find(kSparamNames.begin(), kSparamNames.end(), name) - kSparamNames.begin());
  } else if (name == "FORM4" || name == "FORM5") {
    s.format = name == "FORM4" ? OutputFormat::kForm4 : OutputFormat::kForm5;
  } else if (name == "SING") {
    s.singleSweep = true;
    const double sweeps = s.averaging ? s.averagingFactor : 1;
    clock_.Advance(std::chrono::microseconds(std::llround(SweepTime() * sweeps * 1e6)));
    ++sweeps_;
  } else if (name == "CONT") {
    s.singleSweep = false;
  } else if (name == "PRES") {
    Preset();
  } else if (name.substr(0, 4) == "MARK") {
    if (value) s.markersHz[static_cast<std::size_t>(name[4] - '1')] = *value;
  } else if (name == "DEBU") {
    s.debugEcho = *value != 0.0;
  }
  // WAIT: every sweep here is complete when SING returns.

  if (fault != nullptr) {
    switch (fault->kind) {
      case FaultKind::kTimeout: Answer(std::string()); return true;
      case FaultKind::kReply: Answer(fault->reply); return true;
      case FaultKind::kShort:
        if (reply && dataArray) {
          const std::size_t header = s.format == OutputFormat::kForm4 ? 0 : 4;
          const std::size_t perPoint = s.format == OutputFormat::kForm4 ? 50 : 8;
          reply->resize(header + perPoint * static_cast<std::size_t>(s.points / 2));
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
