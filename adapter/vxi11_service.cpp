#include "adapter/vxi11_service.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <vector>

#include "gpib/byte_stream.h"
#include "gpib/vxi11/vxi11_portmapper.h"
#include "vxi11_rpc.h"

extern "C" void device_core_1(struct svc_req* request, SVCXPRT* transport);
extern "C" void device_async_1(struct svc_req* request, SVCXPRT* transport);

namespace quorlin::adapter {

namespace {

using std::chrono::milliseconds;

// The dispatcher rpcgen writes calls free functions: they reach the one
// gateway of the process through this.
Vxi11Gateway* g_gateway = nullptr;
unsigned short g_abortPort = 0;
bool g_realTimeouts = false;
// The link whose read waits out its timeout, and whether device_abort came for it.
std::optional<int> g_waitingLid;
bool g_aborted = false;

constexpr const char* kLoopback = "127.0.0.1";
constexpr milliseconds kLocalWait{500};
// Record buffers that hold a whole 1601-point FORM4 trace.
constexpr unsigned kBufferSize = 1 << 17;
constexpr std::chrono::microseconds kSpin{200};

std::chrono::steady_clock::time_point Soon() { return std::chrono::steady_clock::now() + kLocalWait; }

bool Answers(int port) {
  int error = 0;
  std::string reason;
  const int fd = gpib::ConnectTcpSocket(kLoopback, port, Soon(), error, reason);
  if (fd < 0) return false;
  close(fd);
  return true;
}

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
int ListenBeside(sockaddr_in address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  address.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int listener) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// Serves every other connection until ms have passed or device_abort came
// for lid; true for the abort. Runs inside the read's own call, whose
// connection is left alone until its answer is sent.
bool WaitOut(int lid, unsigned ms, int callerFd) {
  const auto end = std::chrono::steady_clock::now() + milliseconds(ms);
  g_waitingLid = lid;
  g_aborted = false;
  std::vector<pollfd> fds;
  while (!g_aborted && std::chrono::steady_clock::now() < end) {
    fds.assign(svc_pollfd, svc_pollfd + svc_max_pollfd);
    for (pollfd& p : fds)
      if (p.fd == callerFd) p.fd = -1;
    const auto left = std::chrono::ceil<milliseconds>(end - std::chrono::steady_clock::now());
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) svc_getreq_poll(fds.data(), ready);
  }
  g_waitingLid.reset();
  return g_aborted;
}

}  // namespace

Vxi11Service::Vxi11Service(Vxi11Gateway& gateway, int listener, bool registering, bool realTimeouts) {
  g_gateway = &gateway;
  g_realTimeouts = realTimeouts;
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  const int abortListener = ListenBeside(address);
  SVCXPRT* transport = svc_vc_create(listener, kBufferSize, kBufferSize);
  if (transport == nullptr) {
    close(listener);
    if (abortListener >= 0) close(abortListener);
    return;
  }
  // Protocol 0: the portmapper is told below, and only when one runs.
  ok_ = svc_register(transport, DEVICE_CORE, DEVICE_CORE_VERSION, device_core_1, 0);
  SVCXPRT* abortTransport = abortListener >= 0 ? svc_vc_create(abortListener, 0, 0) : nullptr;
  if (abortTransport == nullptr) {
    ok_ = false;
    if (abortListener >= 0) close(abortListener);
    return;
  }
  ok_ = ok_ && svc_register(abortTransport, DEVICE_ASYNC, DEVICE_ASYNC_VERSION, device_async_1, 0);
  abortPort_ = PortOf(abortListener);
  g_abortPort = static_cast<unsigned short>(abortPort_);
  if (ok_ && registering) registered_ = Register(port_);
}

Vxi11Service::~Vxi11Service() {
  int error = 0;
  if (registered_) gpib::vxi11::RegisterCoreChannel(0, Soon(), error);
  svc_exit();
  g_gateway = nullptr;
}

void Vxi11Service::Run(const Wait& wait) {
  std::vector<pollfd> fds;
  for (;;) {
    fds.assign(svc_pollfd, svc_pollfd + svc_max_pollfd);
    // A client's next call mostly follows its last reply within tens of
    // microseconds: looking for it a little while costs less than the
    // scheduler's wake-up from a blocking wait.
    int ready = 0;
    const auto spinEnd = std::chrono::steady_clock::now() + kSpin;
    while (ready == 0 && std::chrono::steady_clock::now() < spinEnd) ready = poll(fds.data(), fds.size(), 0);
    if (ready <= 0 && !wait(fds.data(), static_cast<int>(fds.size()))) return;
    ready = 0;
    for (const pollfd& p : fds) ready += p.revents != 0 ? 1 : 0;
    svc_getreq_poll(fds.data(), ready);
    // Connections the library accepted have Nagle's delay on, which a
    // request-and-reply protocol pays for on every call. Setting it again
    // costs less than keeping track of which have it.
    const int one = 1;
    for (int i = 0; i < svc_max_pollfd; ++i)
      if (svc_pollfd[i].fd >= 0) setsockopt(svc_pollfd[i].fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
}

}  // namespace quorlin::adapter

// The procedures rpcgen's dispatcher calls, with -M's caller-owned results.
using quorlin::adapter::g_abortPort;
using quorlin::adapter::g_aborted;
using quorlin::adapter::g_gateway;
using quorlin::adapter::g_realTimeouts;
using quorlin::adapter::g_waitingLid;

extern "C" bool_t create_link_1_svc(Create_LinkParms* args, Create_LinkResp* result, struct svc_req*) {
  const auto r = g_gateway->CreateLink(args->device != nullptr ? args->device : "", args->lock_timeout);
  result->error = r.error;
  result->lid = r.lid;
  result->abortPort = g_abortPort;
  result->maxRecvSize = quorlin::adapter::Vxi11Gateway::kMaxRecvSize;
  return TRUE;
}

extern "C" bool_t device_write_1_svc(Device_WriteParms* args, Device_WriteResp* result, struct svc_req*) {
  const auto r = g_gateway->Write(args->lid, std::string_view(args->data.data_val, args->data.data_len),
                                  (args->flags & VXI11_FLAG_END) != 0, args->io_timeout);
  result->error = r.error;
  result->size = static_cast<u_int>(r.size);
  return TRUE;
}

extern "C" bool_t device_read_1_svc(Device_ReadParms* args, Device_ReadResp* result, struct svc_req* request) {
  const std::optional<char> term =
      (args->flags & VXI11_FLAG_TERMCHRSET) != 0 ? std::optional(args->termChar) : std::nullopt;
  // Freed by device_core_1_freeresult once the reply is sent.
  const std::size_t room = std::min<std::size_t>(args->requestSize, quorlin::adapter::Vxi11Gateway::kMaxRecvSize);
  char* data = static_cast<char*>(std::malloc(room == 0 ? 1 : room));
  result->data.data_val = data;
  result->data.data_len = 0;
  if (data == nullptr) {
    result->error = VXI11_OUT_OF_RESOURCES;
    result->reason = 0;
    return TRUE;
  }
  const auto r = g_gateway->Read(args->lid, data, room, term, args->io_timeout);
  result->error = r.error;
  if (r.error == VXI11_IO_TIMEOUT && g_realTimeouts && !g_waitingLid &&
      quorlin::adapter::WaitOut(args->lid, args->io_timeout, request->rq_xprt->xp_fd))
    result->error = VXI11_ABORT;
  result->reason = r.reason;
  result->data.data_len = static_cast<u_int>(r.size);
  return TRUE;
}

extern "C" bool_t device_local_1_svc(Device_GenericParms* args, Device_Error* result, struct svc_req*) {
  result->error = g_gateway->Local(args->lid);
  return TRUE;
}

extern "C" bool_t destroy_link_1_svc(Device_Link* lid, Device_Error* result, struct svc_req*) {
  result->error = g_gateway->DestroyLink(*lid);
  return TRUE;
}

// Ends the link's waiting read; with none waiting there is nothing to end.
extern "C" bool_t device_abort_1_svc(Device_Link* lid, Device_Error* result, struct svc_req*) {
  result->error = g_gateway->Known(*lid) ? VXI11_NO_ERROR : VXI11_INVALID_LINK;
  if (g_waitingLid == *lid) g_aborted = true;
  return TRUE;
}

extern "C" int device_async_1_freeresult(SVCXPRT*, xdrproc_t decoder, caddr_t result) {
  xdr_free(decoder, result);
  return 1;
}

extern "C" int device_core_1_freeresult(SVCXPRT*, xdrproc_t decoder, caddr_t result) {
  xdr_free(decoder, result);
  return 1;
}
