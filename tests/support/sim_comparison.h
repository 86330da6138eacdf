#pragma once
// The end-to-end check every remote backend passes: through it, quorlin-sim
// gives the same readout, messages and file as the in-process sim bus on
// the same seed.

#include <cstdint>
#include <string>

#include "gpib/bus.h"

namespace quorlin::test {

// The readout (shown) and the four-parameter measurement through bus, with
// its report, failures and file text, against the sim bus on seed.
void ExpectSameMeasurementAsSimBus(gpib::Bus& bus, bool form5, std::uint64_t seed);

// quorlin-cli settings through busString against "sim:seed=SEED".
void ExpectSameSettingsAsSimBus(const std::string& busString, std::uint64_t seed);

}  // namespace quorlin::test
