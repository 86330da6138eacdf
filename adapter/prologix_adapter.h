#pragma once
// A Prologix-compatible GPIB adapter (Prologix GPIB-USB and AR488 command
// sets) with the simulated analyzer on its bus at address 16: what the host
// sends goes in as bytes, what the adapter sends back comes out. No sockets
// and no clock (its waits pass on the analyzer's simulated clock), so the
// whole protocol can be tested and fuzzed in memory.
//
// Commands ("++name args", any case; every one that keeps a setting answers
// it, CR LF ended, when given without a value): addr PAD [SAD] (SAD 96-126,
// or 0-30 as AR488 takes it; answered "PAD" or "PAD SAD"), auto 0-2 (2: read
// after a data line ending in '?'), eoi, eos 0-3, eor 0-7 (kept and
// answered; a read ends at EOI or its character whatever it says),
// eot_enable, eot_char, read_tmo_ms 1-32000, mode, savecfg, idn 0-2 (the
// adapter answers "*idn?" itself),
// lon and status (device mode); read [eoi|CHAR]; spoll [PAD [SAD]|all],
// allspoll (the status byte in decimal; nothing when no device answers),
// srq (0: the analyzer never requests service), clr (SDC), dcl (DCL),
// trg [PAD [SAD] ...] (GET), llo [all], loc [all], ifc, default and rst
// (the settings back to power-on; rst restarts the adapter, which takes no
// input for kResetPause), ver ([real]) in our own form, help. Anything else,
// a bad value, or a command of the other mode answers "Unrecognized
// command", as AR488 does. A data line goes to the addressed device with
// the eos bytes appended; a device that does not answer (another address,
// a secondary address the analyzer lacks, a timeout fault) makes a read
// send nothing at all, as the hardware does.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "gpib/prologix/prologix_protocol.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::adapter {

class PrologixAdapter {
 public:
  static constexpr std::string_view kVersion = "Quorlin-sim GPIB-USB adapter version 1.0";
  static constexpr std::string_view kUnrecognized = "Unrecognized command";
  // What "*idn?" answers with ++idn 1 (2 adds "-" and the serial number).
  static constexpr std::string_view kName = "Quorlin-sim";
  static constexpr std::string_view kSerial = "000000001";
  // A Prologix GPIB-USB takes about this long to restart after ++rst.
  static constexpr std::chrono::milliseconds kResetPause{5000};

  // The settings a power-on (and ++rst, ++default) starts from.
  struct Settings {
    int mode = 1;  // 1 controller, 0 device
    int pad = 0;
    int sad = 0;  // 0 = none, else 96-126
    int autoRead = 0;
    int eoi = 1;
    int eos = 0;
    int eor = 0;
    int eotEnable = 0;
    int eotChar = 0;
    int readTimeoutMs = 500;
    int saveConfig = 1;
    int idn = 0;
    int listenOnly = 0;
    int status = 0;
  };

  explicit PrologixAdapter(sim::SimulatedAnalyzer& analyzer) : analyzer_(analyzer) {}

  // Host bytes in any pieces; the adapter's answers are appended to out.
  // After ++rst the rest of bytes is lost, as the restarting adapter drops it.
  void Receive(std::string_view bytes, std::string& out);
  // How long the adapter now takes no input (after ++rst), once; zero otherwise.
  std::chrono::milliseconds TakeResetPause();

  const Settings& settings() const { return s_; }
  int mode() const { return s_.mode; }
  int pad() const { return s_.pad; }
  int sad() const { return s_.sad; }
  bool eoi() const { return s_.eoi != 0; }
  int eos() const { return s_.eos; }
  int eotChar() const { return s_.eotChar; }
  int readTimeoutMs() const { return s_.readTimeoutMs; }

 private:
  using Words = std::vector<std::string_view>;
  // One command: its words after the name; false for a bad value.
  using Handler = bool (PrologixAdapter::*)(const Words& args, std::string& out);
  struct Command {
    std::string_view name;
    bool controller;  // available in controller mode
    bool device;      // available in device mode
    Handler run;      // null: a plain setting, answered or set in low-high
    int Settings::*setting;
    int low;
    int high;
    std::string_view help;
  };

  void RunCommand(std::string_view text, std::string& out);
  void Data(std::string_view text, std::string& out);
  // Reads until EOI, or up to and including the byte stop (0-255).
  void Read(int stop, std::string& out);
  bool AnalyzerAt(int pad, int sad) const;
  bool AnalyzerAddressed() const { return AnalyzerAt(s_.pad, s_.sad); }
  void SerialPoll(int pad, int sad, std::string& out);
  void Deliver(std::string_view bytes, bool end);
  void DataPiece(std::string_view text);

  bool Addr(const Words& args, std::string& out);
  bool ReadCommand(const Words& args, std::string& out);
  bool Spoll(const Words& args, std::string& out);
  bool AllSpoll(const Words& args, std::string& out);
  bool Srq(const Words& args, std::string& out);
  bool Clr(const Words& args, std::string& out);
  bool Dcl(const Words& args, std::string& out);
  bool Trg(const Words& args, std::string& out);
  bool Llo(const Words& args, std::string& out);
  bool Loc(const Words& args, std::string& out);
  bool Ifc(const Words& args, std::string& out);
  bool Default(const Words& args, std::string& out);
  bool Rst(const Words& args, std::string& out);
  bool Ver(const Words& args, std::string& out);
  bool Help(const Words& args, std::string& out);

  static const Command kCommands[];

  sim::SimulatedAnalyzer& analyzer_;
  gpib::prologix::LineParser parser_;
  std::vector<gpib::prologix::Line> lines_;
  Settings s_;
  bool resetting_ = false;
};

}  // namespace quorlin::adapter
