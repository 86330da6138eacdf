/*
 * Puts one question to a portmapper over a TCP connection of its own: where the core channel
 * listens, or to set or withdraw its registration. Both public functions go through AskPortmapper,
 * which connects, wraps the socket as an RPC client, calls once and destroys the client, so no
 * state outlives a question.
 */
#include "gpib/vxi11/vxi11_portmapper.h"

#include <netinet/in.h>
#include <rpc/rpc.h>
#include <rpc/pmap_prot.h>

#include <algorithm>
#include <cerrno>

#include "gpib/vxi11/vxi11_rpc_client.h"
#include "vxi11_rpc.h"

namespace quorlin::gpib::vxi11 {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPortmapperWait{5000};

// One call of portmapper version 2 on host; its 32-bit answer (a port, or a
// bool), or nullopt with errno in error.
std::optional<unsigned long> AskPortmapper(const std::string& host, unsigned long procedure, int port,
                                           std::optional<SteadyTime> deadline, int& error) {
  std::string reason;
  const int fd = ConnectTcpSocket(host, kPortmapperPort, deadline, error, reason);
  if (fd < 0) return std::nullopt;
  // The client owns fd from here on, and RpcClientOnSocket closes it even when it fails, so no
  // path here closes it.
  CLIENT* client = RpcClientOnSocket(fd, PMAPPROG, PMAPVERS, error);
  if (client == nullptr) return std::nullopt;
  milliseconds wait = kPortmapperWait;
  if (deadline)
    wait = std::min(wait, std::chrono::duration_cast<milliseconds>(*deadline - std::chrono::steady_clock::now()));
  // If connecting used up the deadline, wait is negative here; SetRpcWait raises it to zero.
  SetRpcWait(client, wait);
  pmap question{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, static_cast<u_long>(port)};
  u_long answer = 0;
  // The wait set above rules; a zero here would send without waiting.
  const timeval unused{1, 0};
  const enum clnt_stat status =
      clnt_call(client, procedure, reinterpret_cast<xdrproc_t>(xdr_pmap), reinterpret_cast<char*>(&question),
                reinterpret_cast<xdrproc_t>(xdr_u_long), reinterpret_cast<char*>(&answer), unused);
  std::optional<unsigned long> result;
  if (status != RPC_SUCCESS)
    error = CallErrno(client, status);
  else
    result = answer;
  clnt_destroy(client);
  return result;
}

}  // namespace

int CorePortFromPortmapper(const std::string& host, std::optional<SteadyTime> deadline, int& error) {
  const auto port = AskPortmapper(host, PMAPPROC_GETPORT, 0, deadline, error);
  if (!port) return -1;
  // The answer is 32 bits wide: 70000 is refused with EPROTO, while 0 passes through as no port
  // named.
  if (*port > 65535) {
    error = EPROTO;
    return -1;
  }
  return static_cast<int>(*port);
}

bool RegisterCoreChannel(int port, std::optional<SteadyTime> deadline, int& error) {
  const auto done = AskPortmapper("127.0.0.1", port != 0 ? PMAPPROC_SET : PMAPPROC_UNSET, port, deadline, error);
  // An answer of 0 arrives without an errno, so it gets EACCES; with no answer at all, error
  // already holds the reason.
  if (done && *done == 0) error = EACCES;
  return done && *done != 0;
}

}  // namespace quorlin::gpib::vxi11
