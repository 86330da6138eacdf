#pragma once
// A scripted bus for driver tests: it records every call and answers each
// read with the reply scripted for the command written just before it.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gpib/bus.h"

namespace quorlin::test {

class RecordingBus : public gpib::Bus {
 public:
  struct Call {
    std::string name;  // "ibdev", "ibconfig", "ibwrt", "ibrd", "ibloc", "ibonl"
    int ud = 0;
    std::vector<long> args;  // numeric arguments after ud, in order
    std::string data;        // bytes written
  };

  // The reply a read gets after command was written.
  void Answer(const std::string& command, const std::string& reply) { replies_[command] = reply; }
  // The reply after command never ends: chunk repeated, no END on any read.
  void AnswerEndless(const std::string& command, const std::string& chunk) { endless_[command] = chunk; }
  // The read after command fails with these status bits and no bytes.
  void FailRead(const std::string& command, int ibsta = gpib::ERR | gpib::TIMO, int iberr = gpib::EABO) {
    readFailures_[command] = {ibsta, iberr};
  }
  // Writing command fails (no listener by default).
  void FailWrite(const std::string& command, int iberr = gpib::ENOL) { writeFailures_[command] = iberr; }
  void FailEveryWrite(bool on = true) { failEveryWrite_ = on; }
  void FailOpen(bool on = true) { failOpen_ = on; }
  void FailConfig(bool on = true) { failConfig_ = on; }

  int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) override;
  int ibconfig(int ud, int option, int value) override;
  int ibwrt(int ud, const void* data, long count) override;
  int ibrd(int ud, void* buffer, long count) override;
  int ibloc(int ud) override;
  int ibonl(int ud, int online) override;

  const std::vector<Call>& calls() const { return calls_; }
  // The bytes of every write, in order.
  std::vector<std::string> Written() const;
  // Names of all calls, in order.
  std::vector<std::string> CallNames() const;
  void ClearCalls() { calls_.clear(); }

 private:
  std::vector<Call> calls_;
  std::map<std::string, std::string> replies_;
  std::map<std::string, std::string> endless_;
  std::map<std::string, std::pair<int, int>> readFailures_;
  // What a read cut at its count left of the reply; the next write drops it.
  std::string rest_;
  bool restWaiting_ = false;
  std::size_t endlessAt_ = 0;
  std::map<std::string, int> writeFailures_;
  std::string lastWritten_;
  bool failEveryWrite_ = false;
  bool failOpen_ = false;
  bool failConfig_ = false;
  int nextDescriptor_ = 16;
};

}  // namespace quorlin::test
