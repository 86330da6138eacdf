#pragma once
// The VXI-11 procedures as calls arrive: arguments decoded with rpcgen's
// XDR routines (a call they cannot decode is answered GARBAGE_ARGS), the
// gateway's answer encoded the same way. No sockets of their own but the
// interrupt channels', so they can be fuzzed in memory.
//
// create_intr_chan connects back to the client for device_intr_srq, over
// TCP only (UDP: 8), and only to the host the call came from (any other
// address: 5, parameter error; a gateway is no relay to elsewhere); one
// that cannot be reached is 6, one already there 29. destroy_intr_chan
// without one answers 6.

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "adapter/rpc_server.h"
#include "adapter/vxi11_gateway.h"

namespace quorlin::adapter {

// The interrupt channels of the core connections, one each at most.
class InterruptChannels {
 public:
  // A connected TCP socket to host:port, or -1.
  using Connector = std::function<int(const std::string& host, int port)>;
  static int ConnectTcp(const std::string& host, int port);

  explicit InterruptChannels(Connector connector = ConnectTcp) : connector_(std::move(connector)) {}
  ~InterruptChannels();
  InterruptChannels(const InterruptChannels&) = delete;
  InterruptChannels& operator=(const InterruptChannels&) = delete;

  // hostAddr as the call gives it (IPv4 as a number).
  int Create(const RpcCall& call, unsigned hostAddr, unsigned hostPort);
  int Destroy(int connection);

 private:
  Connector connector_;
  std::mutex mutex_;
  std::map<int, int> sockets_;  // connection -> connected socket
};

// One call of the core channel; abortPort is what create_link names.
RpcReply ServeCoreCall(Vxi11Gateway& gateway, InterruptChannels& channels, int abortPort, const RpcCall& call);
// One call of the abort channel.
RpcReply ServeAbortCall(Vxi11Gateway& gateway, const RpcCall& call);

}  // namespace quorlin::adapter
