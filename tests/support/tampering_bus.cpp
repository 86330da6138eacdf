/*
 * Records the name of each call it overrides and passes the call to the inner bus, changing data
 * only in writes and reads. A write is checked against the armed rules and may be altered, cut
 * short or accompanied by a stop request. A rule for a reply is kept in replyRule_ until a later
 * read is long enough to hold its byte, or until the next write drops it.
 */
#include "support/tampering_bus.h"

#include <algorithm>

#include "gpib/status.h"

namespace quorlin::test {

namespace {

// The result always differs from the input, so damage can never leave a byte as it was.
char Damaged(char c) { return c == 'X' ? 'Y' : 'X'; }

}  // namespace

int TamperingBus::ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) {
  calls_.push_back("ibdev");
  return ForwardingBus::ibdev(board, pad, sad, tmo, send_eoi, eosmode);
}

int TamperingBus::ibconfig(int ud, int option, int value) {
  calls_.push_back("ibconfig");
  return ForwardingBus::ibconfig(ud, option, value);
}

int TamperingBus::ibwrt(int ud, const void* data, long count) {
  calls_.push_back("ibwrt");
  std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(std::max(count, 0L)));
  replyRule_ = nullptr;
  const Rule* matched = nullptr;
  // Each rule counts its own matching writes, so one with occurrence 2 fires on the second and not
  // again. If several fire on one write, the last added wins.
  for (Armed& armed : rules_)
    if (bytes.rfind(armed.rule.prefix, 0) == 0 && ++armed.seen == armed.rule.occurrence) matched = &armed.rule;
  if (matched) {
    switch (matched->change) {
      case Change::kDamageByte:
        if (matched->at < bytes.size()) bytes[matched->at] = Damaged(bytes[matched->at]);
        break;
      case Change::kRequestStop: matched->stop->Request(); break;
      case Change::kDamageReplyByte: replyRule_ = matched; break;
      case Change::kCutAt: {
        // Cutting "SING;" at 3 sends "SIN" and reports a count of 3.
        const std::string sent = bytes.substr(0, std::min(matched->at, bytes.size()));
        written_.push_back(sent);
        inner().ibwrt(ud, sent.data(), static_cast<long>(sent.size()));
        return SetStatus(gpib::ERR | gpib::TIMO, gpib::EABO, static_cast<long>(sent.size()));
      }
    }
  }
  written_.push_back(bytes);
  return ForwardingBus::ibwrt(ud, bytes.data(), static_cast<long>(bytes.size()));
}

int TamperingBus::ibrd(int ud, void* buffer, long count) {
  calls_.push_back("ibrd");
  inner().ibrd(ud, buffer, count);
  const long got = inner().status().ibcntl;
  if (replyRule_ && replyRule_->at < static_cast<std::size_t>(std::max(got, 0L))) {
    char& c = static_cast<char*>(buffer)[replyRule_->at];
    c = Damaged(c);
    replyRule_ = nullptr;
  }
  return CopyStatus();
}

int TamperingBus::ibloc(int ud) {
  calls_.push_back("ibloc");
  return ForwardingBus::ibloc(ud);
}

int TamperingBus::ibonl(int ud, int online) {
  calls_.push_back("ibonl");
  return ForwardingBus::ibonl(ud, online);
}

}  // namespace quorlin::test
