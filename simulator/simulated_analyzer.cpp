/*
 * Runs the analyzer's commands against a simulated device and clock. Receive puts bytes into the
 * input, Pump takes items from it and runs them through Execute or TakeBlock until a hold stops
 * it, and answers gather in reply_ until TakeReply hands them out. Time moves in AdvanceTo, which
 * completes the sweeps due by then, releases a hold that waited for one and so resumes Pump.
 * Receive, TakeReply and the waits begin with Update, which applies changed settings through Sync
 * and then catches up with the clock.
 */
#include "simulator/simulated_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "simulator/command_table.h"
#include "simulator/command_text.h"
#include "simulator/data_array.h"
#include "simulator/learn_string.h"
#include "simulator/test_set.h"

namespace quorlin::sim {

namespace {

// Drops the older half once a log reaches twice kLogKept: bounded, and cheap per entry.
void Remember(std::vector<std::string>& log, std::string entry) {
  if (log.size() >= 2 * SimulatedAnalyzer::kLogKept)
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(SimulatedAnalyzer::kLogKept));
  log.push_back(std::move(entry));
}

}  // namespace

SimulatedAnalyzer::SimulatedAnalyzer(std::uint64_t seed)
    : dut_(seed), sweep_([this](int point, std::uint64_t number) { return MeasurePoint(point, number); }) {
  // The grid must be there before a sweep measures, because MeasurePoint indexes it by point.
  // Setting applied_ keeps the first Sync from taking the starting settings for a change.
  RebuildGrid();
  sweep_.Reset(settings_.points, now_, SweepDuration());
  applied_ = settings_;
}

bool SimulatedAnalyzer::KnowsCommand(std::string_view command) {
  const std::string upper = ToUpper(TrimBlanks(command));
  const std::optional<FoundCommand> parsed = FindCommand(upper);
  if (!parsed) return false;
  const std::string_view name = parsed->command->name;
  // The whole text must be the mnemonic (plus '?'), not a command with a value.
  return upper == (parsed->query ? std::string(name) + "?" : std::string(name));
}

void SimulatedAnalyzer::Preset() {
  settings_ = Settings{};
  settings_.sweepTimeS = presetSweepTime_;
  settings_.ifBandwidthHz = presetIfBandwidth_;
  // A model of fewer points keeps to them after a preset too.
  settings_.points = std::min(settings_.points, mostPoints_);
  calibration_.Drop();
  // Sync returns early when the preset changes nothing, so the sweep is reset here in every case.
  Sync();
  sweep_.Reset(settings_.points, now_, SweepDuration());
}

void SimulatedAnalyzer::SetPresetSweepTime(double seconds) {
  presetSweepTime_ = std::clamp(seconds, 0.0, kLongestSweepS);
  settings_.sweepTimeS = presetSweepTime_;
  Sync();
}

void SimulatedAnalyzer::SetMostPoints(int points) {
  mostPoints_ = PointCountAtLeast(points);
  settings_.points = std::min(settings_.points, mostPoints_);
  Sync();
}

void SimulatedAnalyzer::SetPresetIfBandwidth(double hz) {
  presetIfBandwidth_ = IfBandwidthAtLeast(hz);
  settings_.ifBandwidthHz = presetIfBandwidth_;
  Sync();
}

void SimulatedAnalyzer::UseModelledTestSet(bool on) {
  modelledTestSet_ = on;
  // A property of the hardware: as if it had been so since power-on.
  Sync();
  // Sync rebuilds the grid only for a new stimulus, and the test set is not part of that, so it is
  // rebuilt here.
  RebuildGrid();
  sweep_.Reset(settings_.points, now_, SweepDuration());
}

void SimulatedAnalyzer::TakeCalibration(CalType type) {
  // The grid must match the settings before its error terms are copied, one set per point; the
  // Sync at the end lets the changed calibration version restart averaging and the sweep.
  Sync();
  std::vector<ErrorTerms> terms;
  for (const GridPoint& g : grid_) terms.push_back(g.terms);
  calibration_.Take({type, settings_.sparam, StimulusOf(settings_), ArraysFor(type, settings_.sparam, terms)});
  Sync();
}

double SimulatedAnalyzer::AutomaticSweepTime() const {
  return settings_.points * kSettlingPerBandwidth / settings_.ifBandwidthHz;
}

double SimulatedAnalyzer::SweepTime() const { return std::max(settings_.sweepTimeS, AutomaticSweepTime()); }

SimulatedAnalyzer::Duration SimulatedAnalyzer::SweepDuration() const {
  return Duration(std::llround(SweepTime() * 1e6));
}

// n points have n - 1 steps: 201 from 300 kHz to 3 GHz lie 14.9985 MHz apart. A single point has
// no step and takes the start, which avoids a division by zero.
double SimulatedAnalyzer::PointFrequency(int i) const {
  const int n = settings_.points;
  if (n < 2) return settings_.startHz;
  return settings_.startHz + i * ((settings_.stopHz - settings_.startHz) / (n - 1));
}

bool SimulatedAnalyzer::Receive(std::string_view bytes, bool end) {
  if (!listening_) return false;
  Update();
  remote_ = true;
  // A new message on the bus drops a reply left unread, as a query interrupted does.
  if (!bytes.empty() && HasReply()) DropReply();
  const std::size_t room = InputRoom();
  const bool fits = bytes.size() <= room;
  if (!fits) Raise(AnalyzerError::kInputOverflow);
  input_.Append(bytes.substr(0, std::min(bytes.size(), room)), end && fits);
  Pump();
  return listening_;
}

std::size_t SimulatedAnalyzer::InputRoom() {
  Update();
  // Without a hold Pump consumes what arrives, so there is no limit; under a hold the room is what
  // the buffer has left, and 0 once it is full.
  if (hold_ == Hold::kNone) return std::numeric_limits<std::size_t>::max();
  return kInputBufferBytes - std::min(kInputBufferBytes, input_.buffered());
}

void SimulatedAnalyzer::Pump() {
  // The hold is checked before every item: a command that sets one leaves those behind it in the
  // input until Release calls Pump again.
  while (hold_ == Hold::kNone && listening_) {
    std::optional<CommandInput::Item> item = input_.Next();
    if (!item) return;
    switch (item->kind) {
      case CommandInput::Item::Kind::kCommand:
        if (!Execute(item->text)) return;
        break;
      case CommandInput::Item::Kind::kBlock: TakeBlock(item->text); break;
      case CommandInput::Item::Kind::kRefused:
        block_.reset();
        Raise(item->error);
        break;
      case CommandInput::Item::Kind::kRunaway:
        Remember(ignored_, ToUpper(TrimBlanks(item->text)));
        Raise(AnalyzerError::kSyntax);
        break;
    }
  }
}

// Sync must come first: changes made since the last call count from now_, the time reached then,
// and the sweeps up to the clock's present run under them.
void SimulatedAnalyzer::Update() {
  Sync();  // settings() may have been changed directly
  AdvanceTo(clock_.Now());
}

void SimulatedAnalyzer::AdvanceTo(Duration t) {
  // Takes one sweep end at a time, and reads the next end afresh on every turn, because releasing
  // a hold runs commands that may change or restart the sweep. Those commands run with now_ at the
  // end of the sweep they waited for, not at t.
  for (std::optional<Duration> end = sweep_.end(); end && *end <= t; end = sweep_.end()) {
    if (hold_ == Hold::kNone) {
      sweep_.SkipUnseen(t);
      end = sweep_.end();
    }
    now_ = std::max(now_, *end);
    sweep_.Complete();
    const bool released =
        hold_ == Hold::kSweepEnd ? now_ >= holdUntil_ : hold_ == Hold::kGroupDone && !sweep_.running();
    if (released) Release();
  }
  now_ = std::max(now_, t);
  sweep_.MeasureUpTo(now_);
}

void SimulatedAnalyzer::Release() {
  // The completion answer must go out before Pump: the commands it resumes may answer too, and
  // Answer replaces whatever waits. The hold is cleared first, as Pump does nothing under one.
  hold_ = Hold::kNone;
  if (completionOnRelease_) {
    completionOnRelease_ = false;
    AnswerCompletion();
  }
  Pump();
}

void SimulatedAnalyzer::AnswerCompletion() {
  // After whatever the command itself answered.
  if (replyPos_ < reply_.size() && !endless_) {
    reply_ += FormatReply(1);
  } else {
    Answer(FormatReply(1));
  }
}

std::optional<SimulatedAnalyzer::Duration> SimulatedAnalyzer::NextEvent() const {
  if (hold_ == Hold::kNone) return std::nullopt;
  return sweep_.end();
}

// Waits from one sweep end to the next until ready holds or the timeout is over. With a sweep
// ending at 2 s and a deadline at 5 s it advances to 2 s, lets Update complete the sweep and
// release the hold, and returns there if that made it ready. With neither ahead it reports a
// timeout at once, as waiting could change nothing.
SimulatedAnalyzer::WaitResult SimulatedAnalyzer::AwaitUntil(bool (SimulatedAnalyzer::*ready)() const,
                                                            std::optional<Duration> timeout,
                                                            const StopCheck& stopped) {
  Update();
  if ((this->*ready)()) return WaitResult::kReady;
  std::optional<Duration> deadline;
  if (timeout) deadline = clock_.Now() + *timeout;
  for (;;) {
    const std::optional<Duration> next = NextEvent();
    if (!next && !deadline) return WaitResult::kTimedOut;
    const Duration until = next && (!deadline || *next < *deadline) ? *next : *deadline;
    const Duration present = clock_.Now();
    const bool waited = until <= present || clock_.Advance(until - present, stopped);
    Update();
    // Tested before the stop and the deadline, so a reply that comes exactly at the deadline still
    // counts.
    if ((this->*ready)()) return WaitResult::kReady;
    if (!waited) return WaitResult::kStopped;
    if (deadline && clock_.Now() >= *deadline) return WaitResult::kTimedOut;
  }
}

SimulatedAnalyzer::WaitResult SimulatedAnalyzer::AwaitReply(std::optional<Duration> timeout,
                                                            const StopCheck& stopped) {
  return AwaitUntil(&SimulatedAnalyzer::HasReply, timeout, stopped);
}

SimulatedAnalyzer::WaitResult SimulatedAnalyzer::AwaitInputRoom(std::optional<Duration> timeout,
                                                                const StopCheck& stopped) {
  return AwaitUntil(&SimulatedAnalyzer::HasInputRoom, timeout, stopped);
}

bool SimulatedAnalyzer::HasReply() const { return replyPos_ < reply_.size(); }

bool SimulatedAnalyzer::HasInputRoom() const {
  return hold_ == Hold::kNone || input_.buffered() < kInputBufferBytes;
}

std::size_t SimulatedAnalyzer::TakeReply(char* out, std::size_t max, bool& end) {
  Update();
  end = false;
  if (replyPos_ >= reply_.size()) return 0;
  const std::size_t n = std::min(max, reply_.size() - replyPos_);
  if (n > 0) std::memcpy(out, reply_.data() + replyPos_, n);
  replyPos_ += n;
  // An endless reply starts over from its first byte and never sets end, so the reader sees no
  // last byte.
  if (replyPos_ == reply_.size() && endless_) {
    replyPos_ = 0;
  } else if (replyPos_ == reply_.size()) {
    end = true;
    reply_.clear();
    replyPos_ = 0;
  }
  return n;
}

bool SimulatedAnalyzer::ReplyWaiting() {
  Update();
  return HasReply();
}

std::string_view SimulatedAnalyzer::PendingReply() {
  Update();
  return std::string_view(reply_).substr(std::min(replyPos_, reply_.size()));
}

// Drops input, hold, pending completion and reply together: a completion left armed would answer
// for the wrong command later. Sweep, settings and errors are untouched.
void SimulatedAnalyzer::DeviceClear() {
  input_.Clear();
  block_.reset();
  hold_ = Hold::kNone;
  completionArmed_ = completionOnRelease_ = false;
  DropReply();
}

int SimulatedAnalyzer::StatusByte() {
  Update();
  return (HasReply() ? kMessageAvailable : 0) | (errors_.empty() ? 0 : ErrorQueue::kErrorQueueStatusBit);
}

SweepMode SimulatedAnalyzer::sweepMode() {
  Update();
  return sweep_.mode();
}

bool SimulatedAnalyzer::sweeping() {
  Update();
  return sweep_.running();
}

int SimulatedAnalyzer::sweepPosition() {
  Update();
  return sweep_.position();
}

bool SimulatedAnalyzer::parserHeld() {
  Update();
  return hold_ != Hold::kNone;
}

std::uint64_t SimulatedAnalyzer::sweepCount() {
  Update();
  return sweep_.completed();
}

const std::vector<int>& SimulatedAnalyzer::averagedSweeps() {
  Update();
  return sweep_.averaged();
}

// Brings the command into the form Execute builds as its key: " idn?; " becomes "IDN?".
void SimulatedAnalyzer::InjectFault(Fault fault) {
  std::string command = ToUpper(TrimBlanks(fault.command));
  while (!command.empty() && command.back() == ';') command.pop_back();
  fault.command = std::string(TrimBlanks(command));
  faults_.push_back({std::move(fault), 0});
}

void SimulatedAnalyzer::ClearFaults() { faults_.clear(); }

// Every matching fault counts the occurrence, also when an earlier one strikes; the first that
// strikes wins. With skip 1 and times 2 the second and third occurrences strike, and a negative
// times never runs out. The pointer is good until faults_ changes.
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
  // The count is stored low byte first: 0x48 0x06 reads as 1608. setCount keeps 16 bits, in the
  // same order.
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
  std::vector<Complex> values = sweep_.trace();
  if (settings_.smoothing) {
    // half is the number of neighbours on each side: 10 percent of 201 points gives 10, so inner
    // points average 21 values. Near the ends the window is cut, and point 0 averages 11. Below 1
    // the trace stays as measured.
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
  if (nanFirst && !values.empty()) values[0].real = std::numeric_limits<double>::quiet_NaN();
  return EncodeDataArray(format, values);
}

void SimulatedAnalyzer::RebuildGrid() {
  grid_.resize(static_cast<std::size_t>(settings_.points));
  for (int i = 0; i < settings_.points; ++i) {
    GridPoint& g = grid_[static_cast<std::size_t>(i)];
    const double hz = PointFrequency(i);
    for (SparamIndex p = kS11; p <= kS22; ++p) g.device[static_cast<std::size_t>(p)] = DeviceUnderTest::Ideal(p, hz);
    g.terms = modelledTestSet_ ? ModelledTerms(hz) : IdealTerms();
  }
}

Complex SimulatedAnalyzer::MeasurePoint(int point, std::uint64_t sweepNumber) const {
  const GridPoint& g = grid_[static_cast<std::size_t>(point)];
  const SparamIndex sparam = settings_.sparam;
  // Receiver noise grows with the square root of the IF bandwidth.
  const double sigma = DeviceUnderTest::kNoiseSigma * std::sqrt(settings_.ifBandwidthHz / kDefaultIfBandwidth);
  const CalSet* cal = calibration_.InEffect();
  // A bit mask over the four S-parameters: a correction can need several raw values, while without
  // one the displayed parameter is enough. Only those get noise.
  const unsigned needed = cal != nullptr ? RawNeeded(*cal, sparam) : 1u << sparam;
  FourSparams raw = modelledTestSet_ ? MeasureThrough(g.terms, g.device) : g.device;
  for (SparamIndex p = kS11; p <= kS22; ++p) {
    if ((needed & (1u << p)) == 0) continue;
    Complex& r = raw[static_cast<std::size_t>(p)];
    r = r + dut_.Noise(p, sweepNumber, point, sigma);
  }
  return cal != nullptr ? Correct(*cal, sparam, point, raw) : raw[static_cast<std::size_t>(sparam)];
}

void SimulatedAnalyzer::Sync() {
  if (settings_ == applied_ && calibration_.version() == appliedCalibration_) return;
  // before refers to applied_ itself, so applied_ may be overwritten only at the end.
  const Settings& before = applied_;
  const Stimulus was = StimulusOf(before), now = StimulusOf(settings_);
  if (settings_.points != before.points) sweep_.Resize(settings_.points);
  if (was != now) {
    RebuildGrid();
    calibration_.StimulusChanged(now);
  }
  // Worked out after StimulusChanged, which may change the calibration's version. A new
  // measurement restarts averaging and the sweep; a change of IF bandwidth or sweep time restarts
  // the sweep but keeps the averages.
  const bool measurement = was != now || settings_.sparam != before.sparam || settings_.channel != before.channel ||
                           calibration_.version() != appliedCalibration_;
  const bool averagingOn = settings_.averaging && !before.averaging;
  sweep_.SetAveragingFactor(settings_.averaging ? settings_.averagingFactor : 1);
  if (measurement || averagingOn) sweep_.RestartAveraging();
  if (measurement || averagingOn || settings_.ifBandwidthHz != before.ifBandwidthHz ||
      settings_.sweepTimeS != before.sweepTimeS)
    sweep_.Restart(now_, SweepDuration());
  applied_ = settings_;
  appliedCalibration_ = calibration_.version();
}

// The Form 5 size is fixed by the point count at this moment. block_ remembers what the bytes are
// for until TakeBlock uses it or a refusal or device clear drops it.
void SimulatedAnalyzer::ExpectBlock(ExpectedBlock block) {
  block_ = block;
  if (block.use == ExpectedBlock::Use::kLearnString) {
    input_.ExpectBlock({true, kLearnStringBytes, true});
  } else if (block.format == OutputFormat::kForm5) {
    input_.ExpectBlock({true, static_cast<std::size_t>(settings_.points) * kForm5BytesPerPoint, false});
  } else {
    input_.ExpectBlock({false, 0, false});
  }
}

void SimulatedAnalyzer::TakeBlock(const std::string& data) {
  if (!block_) return;
  const ExpectedBlock block = *block_;
  block_.reset();
  if (block.use == ExpectedBlock::Use::kLearnString) {
    // Decoding on top of the present settings keeps what the string lacks, and a refused string
    // changes nothing.
    const std::optional<Settings> loaded = DecodeLearnString(data, settings_);
    if (!loaded) {
      Raise(AnalyzerError::kBlockInput);
      return;
    }
    settings_ = *loaded;
    Sync();
    return;
  }
  const std::optional<std::vector<Complex>> values = DecodeInputArray(block.format, data);
  if (!values) {
    Raise(AnalyzerError::kBlockInput);
    return;
  }
  if (const auto error = calibration_.Input(block.array, *values)) Raise(*error);
}

bool SimulatedAnalyzer::Execute(std::string_view raw) {
  const std::string command = ToUpper(TrimBlanks(raw));
  if (command.empty()) return true;
  const std::optional<FoundCommand> parsed = FindCommand(command);
  // Two levels of optional: an empty outer one refuses the command, an empty inner one is a
  // command without a value.
  const std::optional<std::optional<double>> value =
      parsed ? ParseArgument(parsed->query ? Arg::kNone : parsed->command->arg, parsed->argument) : std::nullopt;
  if (!value) {
    Remember(ignored_, command);
    Raise(AnalyzerError::kSyntax);
    return true;
  }
  const Command& m = *parsed->command;

  const std::string key = std::string(m.name) + (parsed->query ? "?" : "");
  const Fault* fault = StrikingFault(key);
  if (fault != nullptr && fault->kind == FaultKind::kVanish) {
    listening_ = false;
    input_.Clear();
    return false;
  }
  Remember(log_, command);

  // Armed for one command only: cleared before the handler runs, so that the handler can arm it
  // for the next, as in "OPC?;NUMG n;".
  const bool completion = completionArmed_;
  completionArmed_ = false;
  const CommandCall call{m.which, *value, fault};
  std::optional<std::string> reply = parsed->query ? m.query(*this, call) : m.action(*this, call);
  // Settings the handler changed must reach the sweep before running() is asked below.
  Sync();
  const bool dataArray = m.dataArray;
  if (completion) {
    if (m.completesWithSweeps && sweep_.running()) hold_ = Hold::kGroupDone;
    // A hold, the command's own or the one set here, puts off the completion answer until Release.
    if (hold_ != Hold::kNone) completionOnRelease_ = true;
  }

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
        // Drops the final newline, so that the repeats run on without a line end between them.
        if (reply && !reply->empty() && reply->back() == '\n' && !dataArray) reply->pop_back();
        break;
      default: break;
    }
  }
  if (reply) Answer(std::move(*reply));
  // Set after Answer, which clears it. reply still has a value after the move.
  if (reply && fault != nullptr && fault->kind == FaultKind::kEndless) endless_ = !reply_.empty();
  if (completion && hold_ == Hold::kNone) AnswerCompletion();
  return true;
}

}  // namespace quorlin::sim
