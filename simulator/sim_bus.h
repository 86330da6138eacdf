#pragma once
// The "sim" backend: one simulated analyzer at primary address 16 (no
// secondary address) on board 0, descriptors handed out from 16 upward as
// linux-gpib does (the lowest free one). Descriptor 0 is board 0: only ibloc
// accepts it. A descriptor at any other address has no listener.
//
// Time is the analyzer's clock (sim_clock.h): simulated unless the
// timescale option couples it to the wall clock. A read waits, in that
// clock, until a reply waits or the descriptor's timeout (as ibconfig
// IbcTMO last set it) has passed: a reply that comes only once a sweep ends
// (after "wait;", or "OPC?;NUMG n;") arrives if the sweep ends within the
// timeout, and the read times out after exactly the timeout if it does not,
// as on a real bus. TNONE waits for such a reply however long it takes, but
// with nothing on its way reports the timeout at once (a real bus would
// hang). A write waits the same way while the analyzer's parser is held and
// its input buffer full, then times out with ibcntl the bytes taken.
// A write ends with EOI when the descriptor sends EOI with the last byte
// (IbcEOT), and after every EOS byte when EOI goes with it (IbcEOSwrt); the
// analyzer ends a command there (command_input.h). On the scaled clock a
// stop wakes a waiting call (ERR and EABO).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gpib/descriptor_bus.h"
#include "simulator/calibration.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::sim {

// What the "sim" options ask for; quorlin-sim takes the same text.
struct SimOptions {
  std::uint64_t seed = 1;
  std::optional<int> points;
  std::optional<double> start;  // Hz
  std::optional<double> stop;
  bool noListener = false;
  std::vector<Fault> faults;
  std::optional<double> sweepS;     // the preset sweep time
  double timescale = 0.0;           // 0: simulated clock
  std::optional<double> ifbwHz;     // the preset IF bandwidth
  std::optional<CalType> cal;  // the modelled test set, with this calibration (kNone: none)
};

class SimBus : public gpib::DescriptorBus {
 public:
  // Options, comma-separated, in any order (OptionHelp says each):
  // seed=N, points=N, start=HZ, stop=HZ, nolistener, sweep_s=SECONDS,
  // timescale=F, ifbw=HZ, cal=TYPE (HZ as ParseFrequencyText reads it:
  // 300kHz, 1.5G), and faults that strike on every
  // occurrence of CMD, a command mnemonic with '?' for a query form, any
  // case (timeout=IDN?, short=OUTPDATA): timeout, garbage, nan, huge, short,
  // nonfinite, vanish, junk, endless, damage, noseparators, form4text,
  // bigcount, smallcount, badcount (FaultKind says what each does).
  // Options may repeat; faults add up.
  static constexpr std::string_view kUsage =
      "sim[:seed=N,points=N,start=HZ,stop=HZ,nolistener,sweep_s=SECONDS,timescale=F,ifbw=HZ,"
      "cal=none|response|rai|s11|s22|full2|trl2|one2,timeout|garbage|nan|huge|short|nonfinite|vanish|junk|"
      "endless|damage|noseparators|form4text|bigcount|smallcount|badcount=CMD]";
  // One line per option, each after indent, as help texts show them.
  static std::string OptionHelp(std::string_view indent = "");
  static std::unique_ptr<gpib::Bus> FromArguments(std::string_view rest, std::string& error);
  // The option text after "sim:"; false with the reason in error.
  static bool ParseOptions(std::string_view rest, SimOptions& out, std::string& error);
  // Everything but the seed, which the analyzer is constructed with.
  static void ApplyOptions(const SimOptions& options, SimulatedAnalyzer& analyzer);
  static constexpr std::string_view kGarbageReply = "#?\x7F garbage, no number\n";
  static constexpr std::string_view kNanReply = "NaN\n";
  static constexpr std::string_view kHugeReply = "+1.00000000000000E+300\n";

  explicit SimBus(std::uint64_t seed = 1);

  // Simulated waits end at once; scaled ones watch stop.
  bool WakeOnStop(const gpib::StopSignal* stop) override;

  SimulatedAnalyzer& analyzer() { return analyzer_; }
 private:
  int Write(int ud, Device& device, std::string_view bytes) override;
  int Read(int ud, Device& device, char* buffer, std::size_t count) override;
  int GoToLocal(int ud, Device& device) override;
  bool Answers(const Device& d) const;
  // nullopt for TNONE.
  std::optional<std::chrono::microseconds> TimeoutOf(const Device& d) const;
  SimulatedAnalyzer::StopCheck StopCheck() const;
  // Waits for the analyzer's input room, then hands it bytes; a status when that fails.
  std::optional<int> Deliver(std::string_view bytes, bool end, const std::optional<std::chrono::microseconds>& deadline,
                             long& taken);

  SimulatedAnalyzer analyzer_;
  const gpib::StopSignal* stop_ = nullptr;
};

}  // namespace quorlin::sim
