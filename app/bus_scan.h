#pragma once
// Finds the instruments on a bus: asks every primary address for its
// identification with a short timeout. Talks to the bus directly, so the
// silent addresses raise no messages.

#include <string>
#include <vector>

#include "app/job.h"
#include "gpib/bus.h"

namespace quorlin {

struct ScanHit {
  int address = 0;
  std::string identification;  // without its line end
};

// One step per address; a stop ends the scan with the hits so far.
std::vector<ScanHit> ScanBus(gpib::Bus& bus, int timeoutCode, int firstAddress = 1, int lastAddress = 30,
                             Job* job = nullptr);

}  // namespace quorlin
