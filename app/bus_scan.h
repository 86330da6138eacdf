#pragma once
// Finds the instruments on a bus: asks every primary address for its
// identification with a short timeout. Talks to the bus directly, so the
// silent addresses raise no messages.

#include <string>
#include <vector>

#include "gpib/bus.h"

namespace quorlin {

struct ScanHit {
  int address = 0;
  std::string identification;  // without its line end
};

std::vector<ScanHit> ScanBus(gpib::Bus& bus, int timeoutCode, int firstAddress = 1, int lastAddress = 30);

}  // namespace quorlin
