#pragma once
// Forwards every call to another bus, and lets a test change what passes:
// the n-th write that starts with a prefix can have a byte damaged, be cut
// short (its rest never arrives and the call fails with TIMO, as a bus that
// fails mid-transfer), or bring a stop request while it is under way; the
// reply read after such a write can have a byte changed.

#include <cstddef>
#include <string>
#include <vector>

#include "gpib/stop_signal.h"
#include "support/forwarding_bus.h"

namespace quorlin::test {

class TamperingBus : public ForwardingBus {
 public:
  using ForwardingBus::ForwardingBus;

  enum class Change { kDamageByte, kCutAt, kRequestStop, kDamageReplyByte };
  struct Rule {
    std::string prefix;  // of the write's bytes
    int occurrence = 1;  // the first write with it is 1
    Change change = Change::kDamageByte;
    std::size_t at = 0;  // the byte damaged (changed to 'X' or, if it is one, 'Y'), or where the write is cut
    gpib::StopSignal* stop = nullptr;  // kRequestStop
  };
  void Add(Rule rule) { rules_.push_back({std::move(rule), 0}); }

  // Every write as it reached the inner bus, in order; the call names too.
  const std::vector<std::string>& written() const { return written_; }
  const std::vector<std::string>& calls() const { return calls_; }

  int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) override;
  int ibconfig(int ud, int option, int value) override;
  int ibwrt(int ud, const void* data, long count) override;
  int ibrd(int ud, void* buffer, long count) override;
  int ibloc(int ud) override;
  int ibonl(int ud, int online) override;

 private:
  struct Armed {
    Rule rule;
    int seen = 0;
  };
  std::vector<Armed> rules_;
  std::vector<std::string> written_;
  std::vector<std::string> calls_;
  const Rule* replyRule_ = nullptr;  // for the read after the write that matched it
};

}  // namespace quorlin::test
