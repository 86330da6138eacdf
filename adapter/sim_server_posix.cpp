#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/prologix_adapter.h"
#include "adapter/sim_server.h"
#include "adapter/vxi11_gateway.h"
#include "adapter/vxi11_service.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::adapter {

const ServeRequest::Mode kDefaultMode = ServeRequest::Mode::kPty;
const std::string_view kModeUsage =
    "[--pty | --tcp ADDRESS:PORT | --vxi11 ADDRESS:PORT [--no-portmapper] [--instant-timeouts]]\n"
    "                   [--options SIM-OPTIONS] [--exit-on-stdin-close]\n"
    "  --pty       serve a Prologix/AR488-compatible adapter on a new pseudo-terminal (the default)\n"
    "              and print its path\n"
    "  --tcp       serve the adapter on this IPv4 address; port 0 picks a free one; prints ADDRESS:PORT\n"
    "  --vxi11     serve as a VXI-11 gateway on this IPv4 address (devices gpib0,N, gpib0,N,S, inst0\n"
    "              and the interface gpib0; every core-channel procedure, the abort channel and the\n"
    "              interrupt channel), registered with the local portmapper when one runs;\n"
    "              prints ADDRESS:PORT\n"
    "  --no-portmapper  with --vxi11: leave the portmapper alone\n"
    "  --instant-timeouts  with --vxi11: answer a read the analyzer does not answer at once, with\n"
    "              the I/O timeout error, instead of after its I/O timeout in real time\n"
    "  --real-timeouts  with --vxi11: wait out such a read (the default)\n";

namespace {

int g_stopPipe[2] = {-1, -1};
bool g_watchStdin = false;

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_stopPipe[1], &byte, 1);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Waits for events on fds; false when a stop was asked for.
bool WaitForAny(pollfd* fds, int count) {
  std::vector<pollfd> all(fds, fds + count);
  all.push_back({g_stopPipe[0], POLLIN, 0});
  all.push_back({g_watchStdin ? 0 : -1, POLLIN, 0});
  for (;;) {
    for (pollfd& p : all) p.revents = 0;
    const int ready = poll(all.data(), all.size(), -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (all[count].revents != 0) return false;
    if (all[count + 1].revents != 0) {
      char c;
      const ssize_t n = read(0, &c, 1);
      if (n <= 0) return false;
      continue;
    }
    for (int i = 0; i < count; ++i) fds[i].revents = all[i].revents;
    return true;
  }
}

// For option, a listening TCP socket on "ADDRESS:PORT" (IPv4; port 0 picks a free one)
// and the endpoint to print; -1 after saying why, with exit status in status.
int Listen(std::string_view option, std::string_view where, std::string& endpoint, int& status) {
  std::string host;
  int port = -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (!SplitEndpoint(where, host, port) || inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    FailEndpoint(option);
    status = 2;
    return -1;
  }
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0) {
    Fail("cannot listen on " + std::string(where) + ": " + std::strerror(errno));
    status = 1;
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  char portText[8];
  const auto r = std::to_chars(portText, portText + sizeof portText, ntohs(addr.sin_port));
  endpoint = host + ":" + std::string(portText, r.ptr);
  return listener;
}

class Server {
 public:
  explicit Server(sim::SimulatedAnalyzer& analyzer) : analyzer_(analyzer) {}

  // Serves one connected descriptor until it closes (true) or a stop (false).
  // Each connection meets an adapter just switched on: half a line or a lone
  // ESC a host left behind cannot reach the next host's first command. The
  // analyzer on the bus keeps its state, as a real one would.
  bool Serve(int fd) {
    PrologixAdapter adapter(analyzer_);
    SetNonBlocking(fd);
    char buf[4096];
    for (;;) {
      if (!Wait(fd, POLLIN)) return false;
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return true;
      out_.clear();
      adapter.Receive(std::string_view(buf, static_cast<std::size_t>(n)), out_);
      if (!SendAll(fd)) return true;  // the host went away; its next connection starts afresh
      if (const auto pause = adapter.TakeResetPause(); pause.count() > 0 && !Drop(fd, pause)) return false;
    }
  }

  // Waits for events on fd; false when a stop was asked for.
  bool Wait(int fd, short events) {
    pollfd p{fd, events, 0};
    return WaitForAny(&p, 1);
  }

 private:
  // out_ to fd; false when the host went away (or a stop came meanwhile).
  bool SendAll(int fd) {
    std::size_t done = 0;
    while (done < out_.size()) {
      const ssize_t w = send(fd, out_.data() + done, out_.size() - done, MSG_NOSIGNAL);
      const ssize_t v = (w < 0 && errno == ENOTSOCK) ? write(fd, out_.data() + done, out_.size() - done) : w;
      if (v > 0) {
        done += static_cast<std::size_t>(v);
      } else if (v < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!Wait(fd, POLLOUT)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // Reads and drops what fd brings for pause, as a restarting adapter
  // loses it; false when a stop was asked for.
  bool Drop(int fd, std::chrono::milliseconds pause) {
    const auto end = std::chrono::steady_clock::now() + pause;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      pollfd p[3] = {{fd, POLLIN, 0}, {g_stopPipe[0], POLLIN, 0}, {g_watchStdin ? 0 : -1, POLLIN, 0}};
      const int ready = poll(p, 3, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) return true;
      if (p[1].revents != 0 || p[2].revents != 0) return false;
      if ((p[0].revents & POLLIN) != 0) {
        char sink[4096];
        if (read(fd, sink, sizeof sink) == 0) return true;
      } else if (p[0].revents != 0) {
        return true;
      }
    }
  }

  sim::SimulatedAnalyzer& analyzer_;
  std::string out_;
};

int ServePty(Server& server) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    Fail(std::string("no pseudo-terminal: ") + std::strerror(errno));
    return 1;
  }
  const char* name = ptsname(master);
  if (name == nullptr) {
    Fail("no pseudo-terminal name");
    return 1;
  }
  const std::string path = name;
  // Held open so the master never sees a hang-up between hosts; raw, so
  // nothing is echoed or translated whoever opens it.
  const int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (slave < 0 || tcgetattr(slave, &tio) != 0) {
    Fail("cannot open " + path);
    return 1;
  }
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  PrintEndpoint(path);
  server.Serve(master);
  close(slave);
  close(master);
  return 0;
}

int ServeTcp(Server& server, std::string_view where) {
  std::string endpoint;
  int status = 0;
  const int listener = Listen("--tcp", where, endpoint, status);
  if (listener < 0) return status;
  const int one = 1;
  PrintEndpoint(endpoint);
  SetNonBlocking(listener);
  for (;;) {
    if (!server.Wait(listener, POLLIN)) break;
    const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const bool more = server.Serve(conn);
    close(conn);
    if (!more) break;
  }
  close(listener);
  return 0;
}

int ServeVxi11(sim::SimulatedAnalyzer& analyzer, std::string_view where, bool registering,
               bool instantTimeouts) {
  std::string endpoint;
  int status = 0;
  const int listener = Listen("--vxi11", where, endpoint, status);
  if (listener < 0) return status;
  Vxi11Gateway gateway(analyzer, {instantTimeouts});
  Vxi11Service service(gateway, listener, registering);
  if (!service.ok()) {
    Fail("cannot serve VXI-11 on " + endpoint);
    return 1;
  }
  if (registering && !service.registered()) Fail("not registered with a portmapper; clients need port=" + endpoint.substr(endpoint.rfind(':') + 1));
  PrintEndpoint(endpoint);
  service.Run(&WaitForAny);
  return 0;
}

}  // namespace

int Serve(const ServeRequest& r) {
  g_watchStdin = r.exitOnStdinClose;
  if (pipe2(g_stopPipe, O_CLOEXEC) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  sim::SimulatedAnalyzer analyzer(r.sim.seed);
  sim::SimBus::ApplyOptions(r.sim, analyzer);
  if (r.mode == ServeRequest::Mode::kVxi11) return ServeVxi11(analyzer, r.where, r.registering, r.instantTimeouts);
  Server server(analyzer);
  return r.mode == ServeRequest::Mode::kTcp ? ServeTcp(server, r.where) : ServePty(server);
}

}  // namespace quorlin::adapter
