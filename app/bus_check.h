#pragma once
// The bus chooser's "Test": does the analyzer at an address answer on a bus?
// init (the driver's Open) and the identification, then local control again.

#include <string>

#include "base/result.h"
#include "gpib/bus.h"

namespace quorlin {

// The identification without its line end, or the failure as the driver
// words it ("GPIBERROR_initialize (getting device handle)" and its cause).
// Waits at most timeoutCode (gpib/timeout.h) for each answer. Nothing is
// told: the caller shows the outcome.
Result<std::string> IdentifyAt(gpib::Bus& bus, int address, int timeoutCode);

}  // namespace quorlin
