#pragma once
// The "sim" backend: one simulated analyzer at primary address 16 (no
// secondary address) on board 0, descriptors handed out from 16 upward as
// linux-gpib does (the lowest free one). Timeouts cost simulated time only:
// a read with nothing waiting advances the analyzer's clock by the
// descriptor's timeout (TNONE, which would hang a real bus, reports the
// timeout at once). A descriptor at any other address has no listener.
// Descriptor 0 is board 0: only ibloc accepts it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gpib/descriptor_bus.h"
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
};

class SimBus : public gpib::DescriptorBus {
 public:
  // Options, comma-separated, in any order: seed=N (unsigned 64-bit);
  // points=N (the analyzer answers N to "POIN?" whatever it holds; any int);
  // start=HZ, stop=HZ (the same for "STAR?" and "STOP?"; 300kHz, 1.5G as
  // ParseFrequencyText reads them); nolistener
  // (nothing answers at any address); and faults that strike on every
  // occurrence of CMD, a command mnemonic with '?' for a query form, any case
  // (timeout=IDN?, short=OUTPDATA): timeout (no reply), garbage (reply
  // kGarbageReply), nan (kNanReply), huge (kHugeReply), short (half the
  // reply), nonfinite (a NaN in a data array), vanish (the listener
  // disappears when CMD is written), junk, endless, damage, noseparators,
  // form4text, bigcount, smallcount, badcount (FaultKind says what
  // each does). Options may repeat; faults add up.
  static constexpr std::string_view kUsage =
      "sim[:seed=N,points=N,start=HZ,stop=HZ,nolistener,timeout|garbage|nan|huge|short|nonfinite|vanish|junk|"
      "endless|damage|noseparators|form4text|bigcount|smallcount|badcount=CMD]";
  static std::unique_ptr<gpib::Bus> FromArguments(std::string_view rest, std::string& error);
  // The option text after "sim:"; false with the reason in error.
  static bool ParseOptions(std::string_view rest, SimOptions& out, std::string& error);
  // Everything but the seed, which the analyzer is constructed with.
  static void ApplyOptions(const SimOptions& options, SimulatedAnalyzer& analyzer);
  static constexpr std::string_view kGarbageReply = "#?\x7F garbage, no number\n";
  static constexpr std::string_view kNanReply = "NaN\n";
  static constexpr std::string_view kHugeReply = "+1.00000000000000E+300\n";

  explicit SimBus(std::uint64_t seed = 1);

  // Its timeouts pass in simulated time, so no call ever waits to be woken.
  bool WakeOnStop(const gpib::StopSignal*) override { return true; }

  SimulatedAnalyzer& analyzer() { return analyzer_; }
 private:
  int Write(int ud, Device& device, std::string_view bytes) override;
  int Read(int ud, Device& device, char* buffer, std::size_t count) override;
  int GoToLocal(int ud, Device& device) override;
  bool Answers(const Device& d) const;
  std::chrono::microseconds TimeoutOf(const Device& d) const;

  SimulatedAnalyzer analyzer_;
};

}  // namespace quorlin::sim
