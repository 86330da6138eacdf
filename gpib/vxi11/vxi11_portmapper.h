#pragma once
// Asking a host's portmapper (TCP port 111) where its VXI-11 core channel
// listens, and telling the one on this machine where ours does.

#include <optional>
#include <string>

#include "gpib/byte_stream.h"

namespace quorlin::gpib::vxi11 {

constexpr int kPortmapperPort = 111;

// The core channel's TCP port as the portmapper on host names it; 0 when it
// names none; -1 with errno in error when it cannot be asked (no portmapper
// gives ECONNREFUSED).
int CorePortFromPortmapper(const std::string& host, std::optional<SteadyTime> deadline, int& error);

// Registers the core channel at TCP port with the portmapper on this
// machine (port 0: takes the registration back). False when it refused or
// could not be asked (errno in error). Asked over TCP loopback, as the
// portmapper's own client routines would, without their allocations.
bool RegisterCoreChannel(int port, std::optional<SteadyTime> deadline, int& error);

}  // namespace quorlin::gpib::vxi11
