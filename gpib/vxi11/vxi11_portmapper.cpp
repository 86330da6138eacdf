#include "gpib/vxi11/vxi11_portmapper.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <rpc/rpc.h>
#include <rpc/pmap_prot.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>

#include "vxi11_rpc.h"

namespace quorlin::gpib::vxi11 {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPortmapperWait{5000};
// Record buffers that hold a whole 1601-point FORM4 trace.
constexpr unsigned kBufferSize = 1 << 17;

}  // namespace

QuietPipe::QuietPipe() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t waiting;
  sigpending(&waiting);
  pending_ = sigismember(&waiting, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe, &old_);
}

QuietPipe::~QuietPipe() {
  sigset_t waiting;
  sigpending(&waiting);
  if (!pending_ && sigismember(&waiting, SIGPIPE) == 1) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

int CallErrno(CLIENT* client, int status) {
  if (status == RPC_TIMEDOUT) return ETIMEDOUT;
  if (status != RPC_CANTSEND && status != RPC_CANTRECV) return EPROTO;
  rpc_err e{};
  clnt_geterr(client, &e);
  return e.re_errno != 0 ? e.re_errno : ECONNRESET;
}

CLIENT* RpcClientOnSocket(int fd, unsigned long program, unsigned long version, int& error) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = errno;
    close(fd);
    return nullptr;
  }
  netbuf address{length, length, &peer};
  CLIENT* client = clnt_vc_create(fd, &address, program, version, kBufferSize, kBufferSize);
  if (client == nullptr) {
    error = rpc_createerr.cf_error.re_errno != 0 ? rpc_createerr.cf_error.re_errno : EPROTO;
    close(fd);
    return nullptr;
  }
  clnt_control(client, CLSET_FD_CLOSE, nullptr);
  return client;
}

void SetRpcWait(CLIENT* client, std::optional<milliseconds> wait) {
  const long ms = wait ? std::max<long>(0, static_cast<long>(wait->count())) : 31L * 24 * 3600 * 1000;
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  clnt_control(client, CLSET_TIMEOUT, reinterpret_cast<char*>(&tv));
}

namespace {

// One call of portmapper version 2 on host; its 32-bit answer (a port, or a
// bool), or nullopt with errno in error.
std::optional<unsigned long> AskPortmapper(const std::string& host, unsigned long procedure, int port,
                                           std::optional<SteadyTime> deadline, int& error) {
  std::string reason;
  const int fd = ConnectTcpSocket(host, kPortmapperPort, deadline, error, reason);
  if (fd < 0) return std::nullopt;
  CLIENT* client = RpcClientOnSocket(fd, PMAPPROG, PMAPVERS, error);
  if (client == nullptr) return std::nullopt;
  milliseconds wait = kPortmapperWait;
  if (deadline)
    wait = std::min(wait, std::chrono::duration_cast<milliseconds>(*deadline - std::chrono::steady_clock::now()));
  SetRpcWait(client, wait);
  pmap question{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, static_cast<u_long>(port)};
  u_long answer = 0;
  // The wait set above rules; a zero here would send without waiting.
  const timeval unused{1, 0};
  const enum clnt_stat status = Quietly([&] {
    return clnt_call(client, procedure, reinterpret_cast<xdrproc_t>(xdr_pmap), reinterpret_cast<char*>(&question),
                     reinterpret_cast<xdrproc_t>(xdr_u_long), reinterpret_cast<char*>(&answer), unused);
  });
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
  if (*port > 65535) {
    error = EPROTO;
    return -1;
  }
  return static_cast<int>(*port);
}

bool RegisterCoreChannel(int port, std::optional<SteadyTime> deadline, int& error) {
  const auto done = AskPortmapper("127.0.0.1", port != 0 ? PMAPPROC_SET : PMAPPROC_UNSET, port, deadline, error);
  if (done && *done == 0) error = EACCES;
  return done && *done != 0;
}

}  // namespace quorlin::gpib::vxi11
