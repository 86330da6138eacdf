#pragma once
// A model of the network analyzer as the driver sees it over GPIB: it parses
// the ';'-terminated commands it is sent, keeps its settings, answers queries
// in the instrument's reply formats and produces FORM4/FORM5 trace data from
// a synthetic device under test. It runs on a simulated clock, so a sweep or
// a 30 s bus timeout costs a test nothing. Faults are injected per command.
//
// Commands end at ';' (a command may span several writes), are
// case-insensitive and may carry blanks around them and before their value.
// Queries answer "+2.01000000000000E+002\n" (see command_text.h). Frequency
// values may end in HZ, KHZ, MHZ or GHZ, the sweep time in S, MS or US.
// Limits (values outside are clamped): points 3-1601 (rounded), start/stop
// 300 kHz-6 GHz (setting one past the other moves the other), averaging
// factor 1-999, smoothing aperture 0.05-20 % of span, attenuators 0-70 dB in
// 10 dB steps. SWET 0 returns to the automatic sweep time, kAutoSweepPerPoint
// seconds a point.
//
// OUTPDATA queues the active S-parameter's data array for the latest sweep on
// the linear grid start + i * (stop - start) / (points - 1), in FORM4 or
// FORM5 (see data_array.h).
// With smoothing on, each point is the mean over the aperture around it.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/data_array.h"
#include "simulator/device_under_test.h"

namespace quorlin::sim {

class SimulatedClock {
 public:
  std::chrono::microseconds Now() const { return now_; }
  void Advance(std::chrono::microseconds d) { now_ += d; }

 private:
  std::chrono::microseconds now_{0};
};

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

struct Settings {
  int points = 201;                 // 3 to 1601
  double startHz = 300e3;
  double stopHz = 3e9;
  double sweepTimeS = 0.0;          // 0 = automatic (derived from points)
  double refPos = 5.0;
  double refVal = 0.0;
  int averagingFactor = 16;
  bool averaging = false;
  double smoothingAperture = 1.0;   // percent of span
  bool smoothing = false;
  std::array<double, 2> attenuationDb{0.0, 0.0};
  int channel = 1;
  SparamIndex sparam = kS11;
  OutputFormat format = OutputFormat::kForm4;
  bool singleSweep = false;         // false: continuous
  std::array<double, 4> markersHz{0, 0, 0, 0};
  bool debugEcho = false;

  friend bool operator==(const Settings&, const Settings&) = default;
};

class SimulatedAnalyzer {
 public:
  static constexpr int kAddress = 16;
  static constexpr const char* kIdentification = "QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1";
  static constexpr int kMinPoints = 3;
  static constexpr double kMinHz = 300e3;
  static constexpr double kMaxHz = 6e9;
  static constexpr double kAutoSweepPerPoint = 0.5e-3;  // seconds

  // True for a command a Fault can name: a known mnemonic, with '?' only
  // where it has a query form and without it only where it has a command form.
  static bool KnowsCommand(std::string_view command);

  explicit SimulatedAnalyzer(std::uint64_t seed = 1);

  // Bytes written to the analyzer; complete commands (up to ';') are executed
  // at once, a partial one waits for the rest. False when no listener takes
  // them (the listener vanished); nothing is then executed.
  bool Receive(std::string_view bytes);

  // Takes up to max bytes of the waiting reply. end is set when the reply's
  // last byte went out (the analyzer asserts EOI with it). Returns the count;
  // 0 with end false means nothing waits, and a read would time out.
  std::size_t TakeReply(char* out, std::size_t max, bool& end);
  bool ReplyWaiting() const;
  // Drops the waiting reply, an endless one too.
  void DropReply() { Answer(std::string()); }
  // A device clear (SDC or DCL): the reply and the half command received go.
  void DeviceClear() {
    partial_.clear();
    DropReply();
  }
  // The unread rest of the reply, without taking it.
  std::string_view PendingReply() const;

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

  // The sweep time in effect: the set one, or the automatic one.
  double SweepTime() const;
  // Frequency of point i on the current grid.
  double PointFrequency(int i) const;
  const DeviceUnderTest& dut() const { return dut_; }

  void Preset();  // what "PRES;" does
  const Settings& settings() const { return settings_; }
  Settings& settings() { return settings_; }
  SimulatedClock& clock() { return clock_; }

  // Both logs keep the most recent entries only, at least kLogKept and fewer
  // than twice that, so a simulator serving for days stays the same size.
  static constexpr std::size_t kLogKept = 1000;
  // The executed commands, upper-cased and without ';', in order ("POIN 4.010000E+002").
  const std::vector<std::string>& commandLog() const { return log_; }
  // Commands refused as unknown or malformed, as received (trimmed, upper-cased).
  const std::vector<std::string>& ignoredCommands() const { return ignored_; }
  // The serial poll status byte: MAV (16) while a reply waits; the model
  // never requests service, so RQS (64) stays clear.
  static constexpr int kMessageAvailable = 16;
  int StatusByte() const { return ReplyWaiting() ? kMessageAvailable : 0; }
  std::uint64_t sweepCount() const { return sweeps_; }

 private:
  friend struct CommandHandlers;

  // False when the command made the listener vanish.
  bool Execute(std::string_view command);
  const Fault* StrikingFault(std::string_view mnemonic);
  void Answer(std::string reply);
  std::string DataArray(bool nanFirst, OutputFormat format) const;
  // A data array's damage for the faults that change its bytes.
  void DamageArray(FaultKind kind, OutputFormat format, std::string& array) const;

  Settings settings_;
  SimulatedClock clock_;
  std::uint64_t sweeps_ = 0;
  std::string partial_;
  std::string reply_;
  std::size_t replyPos_ = 0;
  bool remote_ = false;
  bool listening_ = true;
  struct ArmedFault { Fault fault; int seen = 0; };
  std::vector<ArmedFault> faults_;
  std::vector<std::string> log_;
  std::vector<std::string> ignored_;
  std::optional<int> reportedPoints_;
  std::optional<double> reportedStart_;
  std::optional<double> reportedStop_;
  bool endless_ = false;
  DeviceUnderTest dut_;
};

}  // namespace quorlin::sim
