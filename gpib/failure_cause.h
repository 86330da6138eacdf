#pragma once
// A failed bus call in words, for the line shown under a failure message.
// The backend's own cause wins; otherwise the status is worded with the
// address and timeout the caller opened the device with.

#include <chrono>
#include <optional>
#include <string>

#include "gpib/bus.h"

namespace quorlin::gpib {

enum class BusCall { kOpen, kConfigure, kWrite, kRead, kLocal };

// Why bus's last call, a failed one, failed: the bus's own cause, else
// "no answer within 30 s from address 16", "nothing listens at address 16",
// "EDVR: Bad file descriptor".
std::string DescribeFailure(const Bus& bus, BusCall call, int address, int timeoutCode);
// The same with the wait in force (nullopt: no limit), when it is no code's.
std::string DescribeFailure(const Bus& bus, BusCall call, int address,
                            std::optional<std::chrono::microseconds> timeout);

// The error alone: "EDVR: Permission denied" (the count's errno after EDVR
// or EFSO), "ECIC: the board is not controller-in-charge".
std::string DescribeError(const BusStatus& status);

// "30 s", "300 ms", "10 us"; empty for TNONE or an unknown code.
std::string TimeoutText(int timeoutCode);
// "131 s" (whole seconds from 1 s up, rounded up), "300 ms", "10 us".
std::string TimeoutText(std::chrono::microseconds timeout);

}  // namespace quorlin::gpib
