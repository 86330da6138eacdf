#pragma once
// A Prologix-compatible GPIB adapter in controller mode with the simulated
// analyzer on its bus at address 16: what the host sends goes in as bytes,
// what the adapter sends back comes out. No sockets and no clock, so the
// whole protocol can be tested and fuzzed in memory.
//
// Commands ("++name args", any case; without args a setting is answered,
// CR LF ended): mode, addr PAD [SAD] (answered "PAD" or "PAD SAD"), auto,
// eoi, eos 0-3, eot_enable, eot_char, read_tmo_ms 1-32000, read [eoi|CHAR],
// spoll [PAD [SAD]] (the status byte in decimal; nothing when no device
// answers), srq ("0": the analyzer never requests service), loc, clr, ifc,
// ver, savecfg (accepted, nothing is stored). Unknown commands and bad values are
// ignored. A data line goes to the addressed device with the eos bytes
// appended; a device that does not answer (another address, a timeout
// fault) makes a read send nothing at all, as the hardware does.

#include <string>
#include <string_view>

#include "gpib/prologix/prologix_protocol.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::adapter {

class PrologixAdapter {
 public:
  static constexpr std::string_view kVersion = "Quorlin simulated GPIB-USB adapter version 1.0";

  explicit PrologixAdapter(sim::SimulatedAnalyzer& analyzer) : analyzer_(analyzer) {}

  // Host bytes in any pieces; the adapter's answers are appended to out.
  void Receive(std::string_view bytes, std::string& out);

  int mode() const { return mode_; }
  int pad() const { return pad_; }
  int sad() const { return sad_; }  // 0 = none, else 96-126
  bool autoRead() const { return autoRead_; }
  bool eoi() const { return eoi_; }
  int eos() const { return eos_; }
  bool eotEnabled() const { return eotEnable_; }
  int eotChar() const { return eotChar_; }
  int readTimeoutMs() const { return readTimeoutMs_; }

 private:
  void Command(std::string_view text, std::string& out);
  void Data(std::string_view text, std::string& out);
  // Reads until EOI, or up to and including the byte stop (0-255).
  void Read(int stop, std::string& out);
  bool AnalyzerAddressed() const;
  bool AnalyzerAt(int pad, int sad) const;
  void SerialPoll(int pad, int sad, std::string& out);

  sim::SimulatedAnalyzer& analyzer_;
  gpib::prologix::LineParser parser_;
  std::vector<gpib::prologix::Line> lines_;
  int mode_ = 1;
  int pad_ = 0;
  int sad_ = 0;
  bool autoRead_ = false;
  bool eoi_ = true;
  int eos_ = 0;
  bool eotEnable_ = false;
  int eotChar_ = 0;
  int readTimeoutMs_ = 500;
};

}  // namespace quorlin::adapter
