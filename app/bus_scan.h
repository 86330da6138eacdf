#pragma once
// Finds the instruments on a bus: asks every primary address for its
// identification with a short timeout. Talks to the bus directly, so the
// silent addresses raise no messages.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/job.h"
#include "gpib/bus.h"

namespace quorlin {

struct ScanHit {
  int address = 0;
  std::string identification;  // without its line end
};

struct ScanResult {
  std::vector<ScanHit> hits;
  // Set when the bus itself failed (no library, no adapter, a lost link)
  // rather than an address staying silent: the scan stopped there.
  std::optional<int> failedAt;
  bool opened = false;  // whether any device could be opened before that
  std::string cause;    // why the bus failed, in words
};

struct ScanObserver {
  std::function<void(int address)> asking;        // before each address is tried
  std::function<void(const ScanHit& hit)> found;  // as each answer comes
};

// One job step per address; a stop ends the scan with the hits so far.
ScanResult ScanBus(gpib::Bus& bus, int timeoutCode, const ScanObserver& observer = {}, int firstAddress = 1,
                   int lastAddress = 30, Job* job = nullptr);

}  // namespace quorlin
