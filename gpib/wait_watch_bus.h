#pragma once
// A decorator that lets another thread see a call waiting on the bus: since
// when a read or write has been under way, and the timeout its descriptor
// was given (at ibdev, or by ibconfig's IbcTMO since). Every call and status
// is forwarded unchanged.
//
// Threads: the calls come from the one thread that uses the bus; current()
// may be asked from any thread at any time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "gpib/bus.h"

namespace quorlin::gpib {

class WaitWatchBus : public Bus {
 public:
  using Clock = std::chrono::steady_clock;
  // inner must outlive the decorator.
  explicit WaitWatchBus(Bus& inner);

  struct Wait {
    Clock::time_point since;
    // The descriptor's timeout; nullopt when it waits for ever (TNONE) or
    // the code is unknown.
    std::optional<std::chrono::microseconds> timeout;
  };
  // The read or write under way, nullopt between calls.
  std::optional<Wait> current() const;

  int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) override;
  int ibconfig(int ud, int option, int value) override;
  int ibwrt(int ud, const void* data, long count) override;
  int ibrd(int ud, void* buffer, long count) override;
  int ibloc(int ud) override;
  int ibonl(int ud, int online) override;
  bool detectsMissingListener() const override { return inner_.detectsMissingListener(); }
  bool addressSelectsDevice() const override { return inner_.addressSelectsDevice(); }
  bool WakeOnStop(const StopSignal* stop) override { return inner_.WakeOnStop(stop); }

 private:
  int Forwarded();
  void Begin(int ud);
  void End();

  Bus& inner_;
  std::map<int, int> timeoutCodes_;  // by descriptor; the calling thread's
  // The call under way, for other threads: its start in clock ticks (0: none)
  // and its timeout in microseconds (-1: none).
  std::atomic<std::int64_t> since_{0};
  std::atomic<std::int64_t> timeoutUs_{-1};
};

}  // namespace quorlin::gpib
