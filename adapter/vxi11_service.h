#pragma once
// The gateway's core channel as an ONC RPC service on a listening TCP
// socket, registered with the local portmapper when one runs (a
// registration left by a gateway that is gone is replaced; one whose
// server still answers is left alone, and this one serves unregistered).
// The abort channel listens beside it on the same address (create_link
// names its port): device_abort ends the link's read that waits.

#include <poll.h>

#include <functional>

#include "adapter/vxi11_gateway.h"

namespace quorlin::adapter {

class Vxi11Service {
 public:
  // Waits until one of fds has an event (revents set); false for a stop.
  using Wait = std::function<bool(pollfd* fds, int count)>;

  // listener: bound and listening; the service owns it from here on.
  // registering: tell the local portmapper, when one runs.
  // realTimeouts: a read that times out is answered after its I/O timeout
  // in real time, as a gateway's would be, unless device_abort ends it.
  Vxi11Service(Vxi11Gateway& gateway, int listener, bool registering, bool realTimeouts = false);
  ~Vxi11Service();
  Vxi11Service(const Vxi11Service&) = delete;
  Vxi11Service& operator=(const Vxi11Service&) = delete;

  bool ok() const { return ok_; }
  bool registered() const { return registered_; }
  // Answers calls until wait reports a stop.
  void Run(const Wait& wait);

 private:
  bool ok_ = false;
  bool registered_ = false;
  int port_ = 0;
  int abortPort_ = 0;
};

}  // namespace quorlin::adapter
