/*
 * Resolves a host name and tries its addresses in turn until one connects, all under one deadline.
 * The sockets are non-blocking from the start, so the wait for a connection happens in poll, where
 * the deadline can end it.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "gpib/byte_stream.h"
#include "gpib/system_text.h"

namespace quorlin::gpib {

namespace {

// Connects one resolved address without blocking past the deadline; the
// descriptor, or -1 with error set.
int ConnectOne(const addrinfo& ai, std::optional<SteadyTime> deadline, int& error) {
  const int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      error = errno;
      close(fd);
      return -1;
    }
    for (;;) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, PollTimeout(deadline));
      // A signal is no failure: the wait starts again, with its timeout worked out anew from the
      // same deadline.
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        error = ready == 0 ? ETIMEDOUT : errno;
        close(fd);
        return -1;
      }
      break;
    }
    // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
      error = soError != 0 ? soError : errno;
      close(fd);
      return -1;
    }
  }
  return fd;
}

}  // namespace

int ConnectTcpSocket(const std::string& host, int port, std::optional<SteadyTime> deadline, int& error,
                     std::string& reason) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (const int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); r != 0 || list == nullptr) {
    error = EHOSTUNREACH;
    const CMessagesScope english;
    reason = r == EAI_SYSTEM ? SystemErrorText(errno) : r != 0 ? gai_strerror(r) : "the name has no address";
    return -1;
  }
  // Each failing address overwrites this, so the caller sees the error of the last one tried.
  // reason stays untouched here, which leaves the wording of error to the caller.
  error = ECONNREFUSED;
  int fd = -1;
  for (const addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) fd = ConnectOne(*ai, deadline, error);
  freeaddrinfo(list);
  if (fd < 0) return -1;
  const int one = 1;
  // Sends short commands at once instead of holding them back to be merged with later ones.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

std::unique_ptr<ByteStream> ConnectTcp(const std::string& host, int port, std::optional<SteadyTime> deadline,
                                       int& error, std::string& reason) {
  const int fd = ConnectTcpSocket(host, port, deadline, error, reason);
  return fd < 0 ? nullptr : MakeFdStream(fd);
}

}  // namespace quorlin::gpib
