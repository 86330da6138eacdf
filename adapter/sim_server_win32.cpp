#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "adapter/prologix_adapter.h"
#include "adapter/sim_server.h"
#include "base/write_errors.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::adapter {

const ServeRequest::Mode kDefaultMode = ServeRequest::Mode::kTcp;
const std::string_view kModeUsage =
    "[--tcp ADDRESS:PORT] [--options SIM-OPTIONS] [--exit-on-stdin-close]\n"
    "  --tcp       serve on this IPv4 address (the default 127.0.0.1:0); port 0 picks a free\n"
    "              one; prints ADDRESS:PORT\n"
    "  --pty       not in this build: a pseudo-terminal has no Windows form (hosts reach\n"
    "              the adapter with --bus prologix-tcp:ADDRESS:PORT)\n"
    "  --vxi11     not in this build: it needs an ONC RPC library, which Windows lacks\n";

namespace {

constexpr char kDefaultEndpoint[] = "127.0.0.1:0";

// Set by Ctrl-C, Ctrl-Break or, when asked, the end of standard input.
HANDLE g_stop = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  SetEvent(g_stop);
  return TRUE;
}

void StopWhenStdinCloses() {
  std::thread([] {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char c = 0;
    DWORD n = 0;
    while (ReadFile(in, &c, 1, &n, nullptr) && n > 0) {
    }
    SetEvent(g_stop);
  }).detach();
}

// Waits until a network event of s; false when a stop came first. The
// event is cleared, so the call that follows finds out what happened.
bool WaitFor(SOCKET s, WSAEVENT event) {
  const HANDLE handles[2] = {event, g_stop};
  if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) return false;
  WSANETWORKEVENTS happened{};
  WSAEnumNetworkEvents(s, event, &happened);
  return true;
}

// Reads and drops what s brings for pause, as a restarting adapter loses
// it; false when a stop came first.
bool Drop(SOCKET s, WSAEVENT event, std::chrono::milliseconds pause) {
  const auto end = std::chrono::steady_clock::now() + pause;
  for (;;) {
    char sink[4096];
    const int n = recv(s, sink, sizeof sink, 0);
    if (n > 0) continue;
    // Closed or failed: the serving loop finds out.
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    const HANDLE handles[2] = {event, g_stop};
    const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(left.count()));
    if (woken == WAIT_OBJECT_0 + 1) return false;
    WSANETWORKEVENTS happened{};
    if (woken == WAIT_OBJECT_0) WSAEnumNetworkEvents(s, event, &happened);
  }
}

// Serves one connection until it closes (true) or a stop (false). Each
// connection meets an adapter just switched on; the analyzer on the bus
// keeps its state, as a real one would.
bool ServeConnection(sim::SimulatedAnalyzer& analyzer, SOCKET s) {
  const WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT) return true;
  WSAEventSelect(s, event, FD_READ | FD_WRITE | FD_CLOSE);
  PrologixAdapter adapter(analyzer);
  std::string out;
  char buf[4096];
  bool more = true;
  for (bool open = true; open && more;) {
    const int n = recv(s, buf, sizeof buf, 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      more = WaitFor(s, event);
      continue;
    }
    if (n <= 0) break;
    out.clear();
    adapter.Receive(std::string_view(buf, static_cast<std::size_t>(n)), out);
    for (std::size_t done = 0; done < out.size() && open && more;) {
      const int w = send(s, out.data() + done, static_cast<int>(out.size() - done), 0);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
      } else if (w == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        more = WaitFor(s, event);
      } else {
        open = false;  // the host went away; its next connection starts afresh
      }
    }
    if (const auto pause = adapter.TakeResetPause(); open && more && pause.count() > 0) more = Drop(s, event, pause);
  }
  WSACloseEvent(event);
  return more;
}

int ServeTcp(sim::SimulatedAnalyzer& analyzer, const std::string& where) {
  std::string host;
  int port = -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (!SplitEndpoint(where, host, port) || InetPtonA(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    FailEndpoint("--tcp");
    return 2;
  }
  addr.sin_port = htons(static_cast<u_short>(port));
  WSADATA data{};
  if (const int err = WSAStartup(MAKEWORD(2, 2), &data); err != 0) {
    Fail("cannot listen on " + where + ": " + ErrorText(err));
    return 1;
  }
  const SOCKET listener = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  // Exclusive: on Windows a plain reuse would let another program take the port over.
  const BOOL one = TRUE;
  const WSAEVENT accepting = WSACreateEvent();
  if (listener == INVALID_SOCKET || accepting == WSA_INVALID_EVENT ||
      setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one) != 0 ||
      bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0 ||
      WSAEventSelect(listener, accepting, FD_ACCEPT) != 0) {
    Fail("cannot listen on " + where + ": " + ErrorText(WSAGetLastError()));
    return 1;
  }
  int len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  PrintEndpoint(host + ":" + std::to_string(ntohs(addr.sin_port)));
  for (bool more = true; more;) {
    const SOCKET s = accept(listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) continue;
      more = WaitFor(listener, accepting);
      continue;
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    more = ServeConnection(analyzer, s);
    closesocket(s);
  }
  closesocket(listener);
  return 0;
}

}  // namespace

int Serve(const ServeRequest& r) {
  if (r.mode == ServeRequest::Mode::kPty) {
    Fail("--pty: not in this build: a pseudo-terminal has no Windows form; serve with --tcp ADDRESS:PORT");
    return 2;
  }
  if (r.mode == ServeRequest::Mode::kVxi11) {
    Fail("--vxi11: not in this build: VXI-11 needs an ONC RPC library, which Windows lacks");
    return 2;
  }
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_stop == nullptr) return 1;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  if (r.exitOnStdinClose) StopWhenStdinCloses();
  sim::SimulatedAnalyzer analyzer(r.sim.seed);
  sim::SimBus::ApplyOptions(r.sim, analyzer);
  return ServeTcp(analyzer, r.where.empty() ? kDefaultEndpoint : r.where);
}

}  // namespace quorlin::adapter
