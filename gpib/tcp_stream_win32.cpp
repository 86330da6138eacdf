#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>

#include "base/write_errors.h"
#include "gpib/byte_stream.h"
#include "gpib/handle_wait_win32.h"

namespace quorlin::gpib {

namespace {

// Winsock is started once for the process and left running until it ends.
int StartWinsock() {
  static const int result = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return result;
}

// The socket's events (readable, writable, closed) signal one event that a
// waiting call watches beside the stop; the socket is non-blocking from then on.
class SocketStream : public ByteStream {
 public:
  SocketStream(SOCKET s, WSAEVENT event) : socket_(s), event_(event) {}
  ~SocketStream() override {
    closesocket(socket_);
    WSACloseEvent(event_);
  }
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  StreamResult Write(std::string_view data, std::optional<SteadyTime> deadline) override {
    StreamResult r;
    while (r.bytes < data.size()) {
      const int want = static_cast<int>(std::min<std::size_t>(data.size() - r.bytes, INT_MAX));
      const int n = send(socket_, data.data() + r.bytes, want, 0);
      if (n > 0) {
        r.bytes += static_cast<std::size_t>(n);
        continue;
      }
      if (const int err = WSAGetLastError(); n == 0 || err != WSAEWOULDBLOCK) {
        r.error = n == 0 ? WSAECONNRESET : err;
        return r;
      }
      if (!Wait(deadline, r)) return r;
    }
    return r;
  }

  StreamResult Read(char* out, std::size_t max, std::optional<SteadyTime> deadline) override {
    StreamResult r;
    if (max == 0) return r;
    const int want = static_cast<int>(std::min<std::size_t>(max, INT_MAX));
    for (;;) {
      const int n = recv(socket_, out, want, 0);
      if (n > 0) {
        r.bytes = static_cast<std::size_t>(n);
        return r;
      }
      if (n == 0) {
        r.error = WSAECONNRESET;
        return r;
      }
      if (const int err = WSAGetLastError(); err != WSAEWOULDBLOCK) {
        r.error = err;
        return r;
      }
      if (!Wait(deadline, r)) return r;
    }
  }

 private:
  // False with r filled in when the deadline passed, a stop came or the wait failed.
  bool Wait(std::optional<SteadyTime> deadline, StreamResult& r) {
    if (!ContinueAfter(WaitForHandle(event_, stop_, deadline, r.error), r)) return false;
    // Clears the event; the call that follows finds out what happened.
    WSANETWORKEVENTS events{};
    WSAEnumNetworkEvents(socket_, event_, &events);
    return true;
  }

  SOCKET socket_;
  WSAEVENT event_;
};

// Waits for a non-blocking connect until the deadline: 0 or the reason.
int AwaitConnect(SOCKET s, std::optional<SteadyTime> deadline) {
  for (;;) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    const int ms = PollTimeout(deadline);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int ready = select(0, nullptr, &writable, &failed, ms < 0 ? nullptr : &tv);
    if (ready == SOCKET_ERROR) return WSAGetLastError();
    if (ready == 0) {
      if (deadline && std::chrono::steady_clock::now() < *deadline) continue;
      return WSAETIMEDOUT;
    }
    // Winsock reports a refused connect among the failed ones.
    int soError = 0;
    int len = sizeof soError;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len) != 0)
      return WSAGetLastError();
    if (soError != 0) return soError;
    return FD_ISSET(s, &failed) ? WSAECONNREFUSED : 0;
  }
}

// A connected non-blocking socket to one resolved address, or INVALID_SOCKET with error set.
SOCKET ConnectOne(const addrinfo& ai, std::optional<SteadyTime> deadline, int& error) {
  // Not inherited by programs this one starts, as close-on-exec does on POSIX.
  const SOCKET s = WSASocketW(ai.ai_family, ai.ai_socktype, ai.ai_protocol, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    error = WSAGetLastError();
    return INVALID_SOCKET;
  }
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    error = WSAGetLastError();
    closesocket(s);
    return INVALID_SOCKET;
  }
  if (connect(s, ai.ai_addr, static_cast<int>(ai.ai_addrlen)) != 0) {
    const int err = WSAGetLastError();
    error = err == WSAEWOULDBLOCK ? AwaitConnect(s, deadline) : err;
    if (error != 0) {
      closesocket(s);
      return INVALID_SOCKET;
    }
  }
  return s;
}

}  // namespace

std::unique_ptr<ByteStream> ConnectTcp(const std::string& host, int port, std::optional<SteadyTime> deadline,
                                       int& error, std::string& reason) {
  if (const int started = StartWinsock(); started != 0) {
    error = started;
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (const int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); r != 0 || list == nullptr) {
    error = WSAEHOSTUNREACH;
    // The resolver's codes are Winsock error codes, worded as the others.
    reason = r != 0 ? ErrorText(r) : "the name has no address";
    if (list != nullptr) freeaddrinfo(list);
    return nullptr;
  }
  error = WSAECONNREFUSED;
  SOCKET s = INVALID_SOCKET;
  for (const addrinfo* ai = list; ai != nullptr && s == INVALID_SOCKET; ai = ai->ai_next)
    s = ConnectOne(*ai, deadline, error);
  freeaddrinfo(list);
  if (s == INVALID_SOCKET) return nullptr;
  const BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  const WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT || WSAEventSelect(s, event, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    error = WSAGetLastError();
    if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
    closesocket(s);
    return nullptr;
  }
  return std::make_unique<SocketStream>(s, event);
}

}  // namespace quorlin::gpib
