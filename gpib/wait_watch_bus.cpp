/*
 * Passes each bus call to an inner bus and publishes, through two atomics, when the current read
 * or write began and how long it may take. The calling thread keeps the timeout codes by
 * descriptor in a plain map; Begin turns the code into microseconds, and current() reads only the
 * atomics. Only ibwrt and ibrd are bracketed by Begin and End, so other calls never show as
 * waiting.
 */
#include "gpib/wait_watch_bus.h"

#include "gpib/status.h"
#include "gpib/timeout.h"

namespace quorlin::gpib {

WaitWatchBus::WaitWatchBus(Bus& inner) : inner_(inner) {}

std::optional<WaitWatchBus::Wait> WaitWatchBus::current() const {
  // The timeout is stored before the start, and read after it: a start seen
  // here has its own timeout beside it.
  const std::int64_t since = since_.load(std::memory_order_acquire);
  if (since == 0) return std::nullopt;
  const std::int64_t timeout = timeoutUs_.load(std::memory_order_relaxed);
  Wait wait{Clock::time_point(Clock::duration(since)), std::nullopt};
  if (timeout >= 0) wait.timeout = std::chrono::microseconds(timeout);
  return wait;
}

// Copies the inner bus's status and cause into this object's own, so it must run after the inner
// call.
int WaitWatchBus::Forwarded() {
  const BusStatus s = inner_.status();
  return SetStatus(s.ibsta, s.iberr, s.ibcntl, inner_.cause());
}

void WaitWatchBus::Begin(int ud) {
  const auto code = timeoutCodes_.find(ud);
  const std::optional<std::chrono::microseconds> timeout =
      code == timeoutCodes_.end() ? std::nullopt : TimeoutDuration(code->second);
  // Stored before since_, whose release store makes it visible to a thread that sees the new
  // start.
  timeoutUs_.store(timeout ? timeout->count() : -1, std::memory_order_relaxed);
  // A clock that reads 0 would look like no call.
  const std::int64_t now = Clock::now().time_since_epoch().count();
  since_.store(now == 0 ? 1 : now, std::memory_order_release);
}

// The timeout stays behind, but current() does not read it once the start is 0.
void WaitWatchBus::End() { since_.store(0, std::memory_order_release); }

int WaitWatchBus::ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) {
  const int ud = inner_.ibdev(board, pad, sad, tmo, send_eoi, eosmode);
  if (ud >= 0) timeoutCodes_[ud] = tmo;
  Forwarded();
  return ud;
}

int WaitWatchBus::ibconfig(int ud, int option, int value) {
  inner_.ibconfig(ud, option, value);
  // A refused change keeps the old code, as the inner bus still uses it.
  if (option == IbcTMO && !(inner_.status().ibsta & ERR)) timeoutCodes_[ud] = value;
  return Forwarded();
}

int WaitWatchBus::ibwrt(int ud, const void* data, long count) {
  Begin(ud);
  inner_.ibwrt(ud, data, count);
  End();
  return Forwarded();
}

int WaitWatchBus::ibrd(int ud, void* buffer, long count) {
  Begin(ud);
  inner_.ibrd(ud, buffer, count);
  End();
  return Forwarded();
}

int WaitWatchBus::ibloc(int ud) {
  inner_.ibloc(ud);
  return Forwarded();
}

int WaitWatchBus::ibonl(int ud, int online) {
  inner_.ibonl(ud, online);
  if (online == 0) timeoutCodes_.erase(ud);
  return Forwarded();
}

}  // namespace quorlin::gpib
