/*
 * Plays the instrument's side of a bus from scripted answers. Each call is recorded first, even
 * one that then fails. A write stores its bytes in lastWritten_, and the reads after it look up
 * their answer under exactly those bytes, so a script must match the whole command. A reply longer
 * than one read is handed out in pieces across several.
 */
#include "support/recording_bus.h"

#include <algorithm>
#include <cstring>

namespace quorlin::test {

using namespace quorlin::gpib;

int RecordingBus::ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) {
  calls_.push_back({"ibdev", -1, {board, pad, sad, tmo, send_eoi, eosmode}, {}});
  // A failed open uses up no descriptor, so the next one that works still gets the number it would
  // have had.
  if (failOpen_) {
    SetStatus(ERR, EDVR, 2);
    return -1;
  }
  const int ud = nextDescriptor_++;
  SetStatus(CMPL, 0, 0);
  return ud;
}

int RecordingBus::ibconfig(int ud, int option, int value) {
  calls_.push_back({"ibconfig", ud, {option, value}, {}});
  return failConfig_ ? SetStatus(ERR, EARG, 0) : SetStatus(CMPL, 0, 0);
}

int RecordingBus::ibwrt(int ud, const void* data, long count) {
  std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(count));
  calls_.push_back({"ibwrt", ud, {count}, bytes});
  lastWritten_ = bytes;
  // A new command abandons what was left of the last reply and starts an endless one from its
  // beginning, even if the write itself then fails.
  restWaiting_ = false;
  endlessAt_ = 0;
  if (failEveryWrite_) return SetStatus(ERR, ENOL, 0);
  if (const auto it = writeFailures_.find(bytes); it != writeFailures_.end()) return SetStatus(ERR, it->second, 0);
  return SetStatus(CMPL, 0, count);
}

int RecordingBus::ibrd(int ud, void* buffer, long count) {
  calls_.push_back({"ibrd", ud, {count}, {}});
  const std::size_t want = static_cast<std::size_t>(std::max(count, 0L));
  // An endless answer wins over a scripted failure, and that over a plain reply. The position runs
  // on between reads: with chunk "abc", two reads of 2 give "ab" and "ca". The chunk must not be
  // empty, since its size is the divisor.
  if (const auto it = endless_.find(lastWritten_); it != endless_.end()) {
    const std::string& chunk = it->second;
    auto* out = static_cast<char*>(buffer);
    for (std::size_t i = 0; i < want; ++i, ++endlessAt_) out[i] = chunk[endlessAt_ % chunk.size()];
    return SetStatus(CMPL, 0, count);
  }
  if (const auto it = readFailures_.find(lastWritten_); it != readFailures_.end())
    return SetStatus(it->second.first, it->second.second, 0);
  const auto reply = replies_.find(lastWritten_);
  if (!restWaiting_ && reply == replies_.end()) return SetStatus(ERR | TIMO, EABO, 0);
  const std::string bytes = restWaiting_ ? rest_ : reply->second;
  const std::size_t n = std::min(bytes.size(), want);
  std::memcpy(buffer, bytes.data(), n);
  // A 10-byte reply read 4 at a time gives 4, 4 and 2 bytes, with END on the last alone. A further
  // read without a new write starts the reply again.
  restWaiting_ = n < bytes.size();
  rest_ = bytes.substr(n);
  return SetStatus(CMPL | (restWaiting_ ? 0 : END), 0, static_cast<long>(n));
}

int RecordingBus::ibloc(int ud) {
  calls_.push_back({"ibloc", ud, {}, {}});
  return SetStatus(CMPL, 0, 0);
}

int RecordingBus::ibonl(int ud, int online) {
  calls_.push_back({"ibonl", ud, {online}, {}});
  return SetStatus(CMPL, 0, 0);
}

std::vector<std::string> RecordingBus::Written() const {
  std::vector<std::string> out;
  for (const Call& c : calls_)
    if (c.name == "ibwrt") out.push_back(c.data);
  return out;
}

std::vector<std::string> RecordingBus::CallNames() const {
  std::vector<std::string> out;
  for (const Call& c : calls_) out.push_back(c.name);
  return out;
}

}  // namespace quorlin::test
