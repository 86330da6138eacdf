/*
 * Runs a core and an abort RPC server over one gateway and hands their calls to ServeCoreCall and
 * ServeAbortCall. The constructor sets up both servers and may register the core port with the
 * local portmapper; Run then starts them, blocks until wait reports a stop, and stops them. Core
 * calls share gateway_ and channels_, and a core connection that closes gives up what it held in
 * both.
 */
#include "adapter/vxi11_service.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "gpib/byte_stream.h"
#include "gpib/vxi11/vxi11_portmapper.h"
#include "vxi11_rpc.h"

namespace quorlin::adapter {

namespace {

using std::chrono::milliseconds;

constexpr const char* kLoopback = "127.0.0.1";
constexpr milliseconds kLocalWait{500};
// A device_write's data and the rest of its call.
constexpr std::size_t kMaxCoreRecord = Vxi11Gateway::kMaxRecvSize + 4096;
constexpr std::size_t kMaxAbortRecord = 1024;

gpib::SteadyTime Soon() { return std::chrono::steady_clock::now() + kLocalWait; }

bool Answers(int port) {
  int error = 0;
  std::string reason;
  const int fd = gpib::ConnectTcpSocket(kLoopback, port, Soon(), error, reason);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Registers port, but gives way when another port is registered and something accepts connections
// there. With 1024 registered and nobody answering on it, the entry is cleared (port 0) and port
// is tried once more. Each step gets its own 500 ms deadline.
bool Register(int port) {
  int error = 0;
  if (gpib::vxi11::RegisterCoreChannel(port, Soon(), error)) return true;
  if (error == ECONNREFUSED) return false;  // no portmapper
  const int held = gpib::vxi11::CorePortFromPortmapper(kLoopback, Soon(), error);
  if (held > 0 && held != port && Answers(held)) return false;
  gpib::vxi11::RegisterCoreChannel(0, Soon(), error);
  return gpib::vxi11::RegisterCoreChannel(port, Soon(), error);
}

// A listener on address's host at a port of the system's choosing; -1 when none.
int ListenBeside(int listener) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The listener's own address is kept, so both channels sit on the same host address; only the
  // port is reset, for the system to pick.
  address.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Vxi11Service::Vxi11Service(Vxi11Gateway& gateway, int listener, bool registering) : gateway_(gateway) {
  const int abortListener = ListenBeside(listener);
  const auto closed = [this](int connection) { Closed(connection); };
  // abort_ is still null here. The handler reads its port at each call, which works because Start
  // is called only in Run, after both servers exist.
  core_ = std::make_unique<RpcServer>(
      listener, RpcServer::Program{DEVICE_CORE, DEVICE_CORE_VERSION, kMaxCoreRecord,
                                   [this](const RpcCall& call) {
                                     return ServeCoreCall(gateway_, channels_, abort_->port(), call);
                                   },
                                   closed});
  abort_ = std::make_unique<RpcServer>(
      abortListener, RpcServer::Program{DEVICE_ASYNC, DEVICE_ASYNC_VERSION, kMaxAbortRecord,
                                        [this](const RpcCall& call) { return ServeAbortCall(gateway_, call); }, {}});
  ok_ = core_->ok() && abort_->ok();
  if (ok_ && registering) registered_ = Register(core_->port());
}

Vxi11Service::~Vxi11Service() {
  int error = 0;
  // Only an entry this service made is withdrawn; one left to another gateway stays.
  if (registered_) gpib::vxi11::RegisterCoreChannel(0, Soon(), error);
  core_->Stop();
  abort_->Stop();
}

void Vxi11Service::Run(const Wait& wait) {
  core_->Start();
  abort_->Start();
  while (wait(nullptr, 0)) {
  }
  core_->Stop();
  abort_->Stop();
}

void Vxi11Service::Closed(int connection) {
  gateway_.ConnectionClosed(connection);
  channels_.Destroy(connection);
}

}  // namespace quorlin::adapter
