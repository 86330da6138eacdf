#pragma once
// A model of the network analyzer as the driver sees it over GPIB: it parses
// the commands it is sent, keeps its settings, sweeps and averages in time,
// holds a learn string and a calibration, answers queries in the
// instrument's reply formats and produces FORM4/FORM5 trace data from a
// synthetic device under test measured through its test set. Faults are
// injected per command.
//
// Commands end at ';', at a line feed, or with the last byte of a write sent
// with EOI (see command_input.h); they are case-insensitive and may carry
// blanks around them and before their value. Queries answer
// "+2.01000000000000E+002\n" (see command_text.h). Frequency values may end
// in HZ, KHZ, MHZ or GHZ, the sweep time in S, MS or US. Limits (values
// outside are clamped, see settings.h): points 3, 11, 26, 51, 101, 201, 401,
// 801 or 1601 (the next one up, 1601 for more), start/stop
// 300 kHz-6 GHz (setting one past the other moves the other), IF bandwidth
// 10-6000 Hz in the steps of kIfBandwidths, averaging factor 1-999,
// smoothing aperture 0.05-20 % of span, attenuators 0-70 dB in 10 dB steps.
// A command it does not know, or with a value it cannot read, is logged and
// raises a syntax error (error_queue.h).
//
// Time (sim_clock.h): a sweep takes SweepTime(). Automatically that is
// kSettlingPerBandwidth / IF bandwidth a point (1.5 / IFBW: 0.5 ms a point
// at the preset 3 kHz, 0.15 s at 10 Hz, so 201 points take 0.1 s and 1601
// points at 10 Hz four minutes); "SWET s;" sets a longer one (a shorter one
// is raised to that minimum, "SWET 0;" returns to automatic). The noise
// grows with the square root of the IF bandwidth (kNoiseSigma at 3 kHz).
// Sweeps run as sweep_engine.h says: "CONT;", "SING;", "HOLD;", "NUMG n;"
// (1-999). "wait;" holds the command parser until the sweep under way ends,
// so what follows it, a query among them, runs only then. "OPC?;" before a
// command answers "+1.00000000000000E+000\n" once that command has
// completed: SING and NUMG when their last sweep ends (the parser is held
// until then), any other at once. While the parser is held it keeps at most
// kInputBufferBytes of input; a bus stops taking bytes there (InputRoom),
// and bytes pushed past it are lost with an input buffer overflow error.
// Averaging ("AVERO ON|OFF;", "AVERON;", "AVEROFF;", "AVERFACT n;",
// "AVERREST;") restarts whenever averaging is switched on, the parameter,
// channel, point count or frequency range changes, or correction changes;
// those and an IF bandwidth or sweep time change also restart the sweep.
//
// OUTPDATA queues the active S-parameter's displayed trace as the sweeps
// left it on the linear grid start + i * (stop - start) / (points - 1), in
// FORM4 or FORM5 (see data_array.h). With smoothing on, each point is the
// mean over the aperture around it.
//
// State and calibration: "OUTPLEAS;" answers "#A", the length most
// significant byte first and the learn string (learn_string.h);
// "INPULEAS;" followed by such a block restores it. "CALIRESP;",
// "CALIRAI;", "CALIS111;", "CALIS221;", "CALIFUL2;", "CALITRL2;",
// "CALIONE2;" select a calibration type to enter, the same with '?' answer
// 1 or 0 for the active one; "INPUCALCnn;" followed by array nn in the
// current format (FORM5: "#A", the length least significant byte first as
// in its traces, 8 bytes a point; FORM4: 2 x points numbers separated by
// ',' and nothing else) enters an array, "SAVC;" completes the set,
// "OUTPCALCnn;" answers array nn of the active set framed as a trace,
// "CORR?;", "CORRON;", "CORROFF;", "CORR ON|OFF;" (calibration.h). A
// refused block or command raises its error, visible through "OUTPERRO;",
// "ESR?;" and the status byte (error_queue.h). "PRES;" returns the settings
// to their preset values, drops the calibration and restarts the noise
// sequence (so a preset analyzer repeats its measurements on the same seed).
//
// The raw measurement is the device through the test set (test_set.h):
// ideal unless UseModelledTestSet; with correction on the trace is the raw
// measurement corrected by the active set, so a wrong set gives wrong data.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/calibration.h"
#include "simulator/command_input.h"
#include "simulator/data_array.h"
#include "simulator/device_under_test.h"
#include "simulator/error_queue.h"
#include "simulator/settings.h"
#include "simulator/sim_clock.h"
#include "simulator/sweep_engine.h"

namespace quorlin::sim {

enum class FaultKind {
  kTimeout,    // the command produces no reply: the next read times out
  kReply,      // the query is answered with Fault::reply instead (garbage, NaN, a huge number, 0 points)
  kShort,      // the reply ends early: half its bytes (a data array: half its points)
  kNonFinite,  // a data array carries a NaN in its first value (a number reply becomes "NaN\n")
  kVanish,     // the listener disappears when the command is written: that write and every later one fail
  kJunk,       // " junk" between a number reply and its line feed
  kEndless,    // the reply never ends: its bytes, without a last line feed, repeat and no END comes
  kDamage,     // a data array's byte damaged: FORM4 the first number's last exponent digit, FORM5 the header's 'A', become 'X'
  kNoSeparators,  // FORM4: every ',' and line feed of the array becomes a blank
  kForm4Text,  // the data array comes as FORM4 whatever format is set
  kCountHigh,  // FORM5: the header's byte count is 8 more than the data's
  kCountLow,   // FORM5: the header's byte count is 8 less than the data's
  kCountGarbled,  // FORM5: the header's count bytes are "??"
};

struct Fault {
  std::string command;  // mnemonic as sent, any case, without ';' or arguments: "IDN?", "OUTPDATA", "POIN?"
  FaultKind kind = FaultKind::kTimeout;
  std::string reply;    // kReply only: the exact bytes sent back
  int skip = 0;         // occurrences of the command let through before the fault strikes
  int times = -1;       // occurrences it strikes after that; -1 = all
};

class SimulatedAnalyzer {
 public:
  using Duration = SimulatedClock::Duration;
  using StopCheck = SimulatedClock::StopCheck;

  static constexpr int kAddress = 16;
  static constexpr const char* kIdentification = "QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1";
  static constexpr double kMinHz = sim::kMinHz;
  static constexpr double kMaxHz = sim::kMaxHz;
  static constexpr double kSettlingPerBandwidth = 1.5;  // seconds a point, times 1 / IF bandwidth
  static constexpr std::size_t kInputBufferBytes = 1024;

  // True for a command a Fault can name: a known mnemonic, with '?' only
  // where it has a query form and without it only where it has a command form.
  static bool KnowsCommand(std::string_view command);

  explicit SimulatedAnalyzer(std::uint64_t seed = 1);

  // Bytes written to the analyzer; end says the write asserted EOI with its
  // last byte. Complete commands run at once unless the parser is held; a
  // partial one waits for the rest. False when no listener takes them (the
  // listener vanished); nothing is then executed.
  bool Receive(std::string_view bytes, bool end = false);
  // How many bytes the analyzer takes now: unlimited, but while its parser
  // is held only what its input buffer has room for.
  std::size_t InputRoom();

  // Takes up to max bytes of the waiting reply. end is set when the reply's
  // last byte went out (the analyzer asserts EOI with it). Returns the count;
  // 0 with end false means nothing waits, and a read would time out.
  std::size_t TakeReply(char* out, std::size_t max, bool& end);
  bool ReplyWaiting();
  // Drops the waiting reply, an endless one too.
  void DropReply() { Answer(std::string()); }
  // A device clear (SDC or DCL): the reply, the input (a half command, a
  // block under way) and a held parser go.
  void DeviceClear();
  // The unread rest of the reply, without taking it.
  std::string_view PendingReply();

  // Waiting as a bus does, on the analyzer's clock: until a reply waits (or
  // the input has room), or timeout has passed (nullopt: no limit). With
  // nothing that could bring one (no parser held, no sweep awaited) a
  // limitless wait ends at once as kTimedOut: it would never end.
  enum class WaitResult { kReady, kTimedOut, kStopped };
  WaitResult AwaitReply(std::optional<Duration> timeout, const StopCheck& stopped = {});
  WaitResult AwaitInputRoom(std::optional<Duration> timeout, const StopCheck& stopped = {});
  // Brings the model to the clock's present: sweeps measured and completed,
  // a held parser released and what it held run. Every call above does it.
  void Update();
  // When something a host may wait for can happen next (the end of the
  // sweep a held parser waits for); nullopt when nothing will without new input.
  std::optional<Duration> NextEvent() const;

  void GoToLocal() { remote_ = false; }
  // Addressed to listen with REN asserted, as before a write.
  void GoToRemote() { remote_ = listening_ || remote_; }
  bool remote() const { return remote_; }
  bool listening() const { return listening_; }
  void SetListening(bool on) { listening_ = on; }

  void InjectFault(Fault fault);
  void ClearFaults();

  // "POIN?" answers this count whatever the analyzer holds; nullopt: the truth.
  void ReportPoints(std::optional<int> points) { reportedPoints_ = points; }
  // "STAR?" and "STOP?" answer these frequencies whatever the analyzer holds (a
  // CW, backwards or negative range the model itself never sweeps).
  void ReportStart(std::optional<double> hz) { reportedStart_ = hz; }
  void ReportStop(std::optional<double> hz) { reportedStop_ = hz; }
  // A model that sweeps at most points (one of kPointCounts): "POIN n;" above gives it.
  void SetMostPoints(int points);

  // The sweep time in effect, in seconds: the set one, or the automatic one
  // when none is set or the set one is shorter.
  double SweepTime() const;
  double AutomaticSweepTime() const;
  // Frequency of point i on the current grid.
  double PointFrequency(int i) const;
  const DeviceUnderTest& dut() const { return dut_; }

  void Preset();  // what "PRES;" does
  // What power-on and "PRES;" set the sweep time (0: automatic) and the IF bandwidth to.
  void SetPresetSweepTime(double seconds);
  void SetPresetIfBandwidth(double hz);
  const Settings& settings() const { return settings_; }
  Settings& settings() { return settings_; }
  SimulatedClock& clock() { return clock_; }

  // The test set the raw measurement goes through: ideal (the default) or modelled.
  void UseModelledTestSet(bool on = true);
  bool modelledTestSet() const { return modelledTestSet_; }
  // A calibration of type taken now, at the current stimulus and parameter,
  // on the test set in use; active, with correction on.
  void TakeCalibration(CalType type);
  const Calibrations& calibration() const { return calibration_; }
  const ErrorQueue& errors() const { return errors_; }

  // The sweeps as of the clock's present (each brings the model up to it).
  SweepMode sweepMode();
  bool sweeping();
  // Points of the sweep under way measured so far.
  int sweepPosition();
  bool parserHeld();
  // Sweeps completed since power-on or the last preset.
  std::uint64_t sweepCount();
  // Per point, the sweeps its average holds.
  const std::vector<int>& averagedSweeps();

  // Both logs keep the most recent entries only, at least kLogKept and fewer
  // than twice that, so a simulator serving for days stays the same size.
  static constexpr std::size_t kLogKept = 1000;
  // The executed commands, upper-cased and without ';', in order ("POIN 4.010000E+002").
  const std::vector<std::string>& commandLog() const { return log_; }
  // Commands refused as unknown or malformed, as received (trimmed, upper-cased).
  const std::vector<std::string>& ignoredCommands() const { return ignored_; }
  // The serial poll status byte: MAV (16) while a reply waits, 8 while the
  // error queue holds an error; the model never requests service, so RQS
  // (64) stays clear.
  static constexpr int kMessageAvailable = 16;
  int StatusByte();

 private:
  friend struct CommandHandlers;

  enum class Hold { kNone, kSweepEnd, kGroupDone };
  // What the block announced by the last INPU command is for.
  struct ExpectedBlock {
    enum class Use { kLearnString, kCalibrationArray } use = Use::kLearnString;
    int array = 0;
    OutputFormat format = OutputFormat::kForm5;
  };

  // False when the command made the listener vanish.
  bool Execute(std::string_view command);
  void Pump();
  void AdvanceTo(Duration t);
  void Release();
  WaitResult AwaitUntil(bool (SimulatedAnalyzer::*ready)() const, std::optional<Duration> timeout,
                        const StopCheck& stopped);
  // Without bringing the model up to date first.
  bool HasReply() const;
  bool HasInputRoom() const;
  void AnswerCompletion();
  const Fault* StrikingFault(std::string_view mnemonic);
  void Answer(std::string reply);
  std::string DataArray(bool nanFirst, OutputFormat format) const;
  // A data array's damage for the faults that change its bytes.
  void DamageArray(FaultKind kind, OutputFormat format, std::string& array) const;

  Complex MeasurePoint(int point, std::uint64_t sweepNumber) const;
  // The device and the test set at each point of the current grid, so a sweep computes only noise and correction.
  void RebuildGrid();
  Duration SweepDuration() const;
  // Restarts what the change of the settings or the calibration since the
  // last call asks for (whoever changed them: a command, a learn string, a
  // test through settings()).
  void Sync();
  void ExpectBlock(ExpectedBlock block);
  void TakeBlock(const std::string& data);
  void Raise(AnalyzerError error) { errors_.Raise(error); }

  Settings settings_;
  Settings applied_;  // what the sweeps were last set up for
  std::uint64_t appliedCalibration_ = 0;
  double presetSweepTime_ = 0.0;
  double presetIfBandwidth_ = kDefaultIfBandwidth;
  SimulatedClock clock_;
  Duration now_{0};  // the model's time: the clock's, or the end of the sweep being completed
  std::string reply_;
  std::size_t replyPos_ = 0;
  bool remote_ = false;
  bool listening_ = true;
  struct ArmedFault { Fault fault; int seen = 0; };
  std::vector<ArmedFault> faults_;
  std::vector<std::string> log_;
  std::vector<std::string> ignored_;
  std::optional<int> reportedPoints_;
  int mostPoints_ = kMaxPoints;
  std::optional<double> reportedStart_;
  std::optional<double> reportedStop_;
  bool endless_ = false;
  DeviceUnderTest dut_;
  CommandInput input_;
  std::optional<ExpectedBlock> block_;
  Hold hold_ = Hold::kNone;
  Duration holdUntil_{0};
  bool completionArmed_ = false;  // "OPC?" seen: the next command answers when done
  bool completionOnRelease_ = false;
  bool modelledTestSet_ = false;
  struct GridPoint {
    FourSparams device;
    ErrorTerms terms;
  };
  std::vector<GridPoint> grid_;
  Calibrations calibration_;
  ErrorQueue errors_;
  SweepEngine sweep_;
};

}  // namespace quorlin::sim
