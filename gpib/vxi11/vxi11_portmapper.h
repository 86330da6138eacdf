#pragma once
// Asking a host's portmapper (TCP port 111) where its VXI-11 core channel
// listens, and the ONC RPC client over a connected socket that both the
// question and the core channel use.

#include <signal.h>

#include <optional>
#include <string>

#include "gpib/byte_stream.h"

struct __rpc_client;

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

// An RPC client for program/version over connected TCP socket fd, which it
// then owns (made blocking: the RPC library writes whole records). Null,
// with fd closed and errno in error, when that fails.
__rpc_client* RpcClientOnSocket(int fd, unsigned long program, unsigned long version, int& error);

// The RPC library writes with write(): to a peer that has gone, that raises
// SIGPIPE, which would end the program. While one exists, SIGPIPE is
// blocked in this thread, and one raised meanwhile is taken back.
class QuietPipe {
 public:
  QuietPipe();
  ~QuietPipe();
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

 private:
  bool pending_;  // SIGPIPE was pending already: not ours to take
  sigset_t old_;
};

// call() with SIGPIPE kept quiet.
template <typename Call>
auto Quietly(Call&& call) {
  QuietPipe quiet;
  return call();
}

// errno for a failed call's clnt_stat: ETIMEDOUT, the socket's error for a
// connection that failed (ECONNRESET when it just closed), else EPROTO.
int CallErrno(__rpc_client* client, int status);

// The RPC library's wait for a reply, from a deadline; nullopt: a month.
void SetRpcWait(__rpc_client* client, std::optional<std::chrono::milliseconds> wait);

}  // namespace quorlin::gpib::vxi11
