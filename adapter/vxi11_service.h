#pragma once
// The gateway's channels on the network: the core channel as an ONC RPC
// service on a listening TCP socket, registered with the local portmapper
// when one runs (a registration left by a gateway that is gone is replaced;
// one whose server still answers is left alone, and this one serves
// unregistered), and the abort channel on a port beside it (create_link
// names it). Every connection is served by a thread of its own; when one
// closes, its links, locks and interrupt channel go with it. The procedures
// themselves: vxi11_procedures.h.

#include <poll.h>

#include <functional>
#include <memory>

#include "adapter/rpc_server.h"
#include "adapter/vxi11_gateway.h"
#include "adapter/vxi11_procedures.h"

namespace quorlin::adapter {

class Vxi11Service {
 public:
  // Waits until one of fds has an event (revents set); false for a stop.
  using Wait = std::function<bool(pollfd* fds, int count)>;

  // listener: bound and listening; the service owns it from here on.
  // registering: tell the local portmapper, when one runs.
  Vxi11Service(Vxi11Gateway& gateway, int listener, bool registering);
  ~Vxi11Service();
  Vxi11Service(const Vxi11Service&) = delete;
  Vxi11Service& operator=(const Vxi11Service&) = delete;

  bool ok() const { return ok_; }
  bool registered() const { return registered_; }
  // Serves until wait reports a stop.
  void Run(const Wait& wait);

 private:
  void Closed(int connection);

  Vxi11Gateway& gateway_;
  InterruptChannels channels_;
  std::unique_ptr<RpcServer> core_;
  std::unique_ptr<RpcServer> abort_;
  bool ok_ = false;
  bool registered_ = false;
};

}  // namespace quorlin::adapter
