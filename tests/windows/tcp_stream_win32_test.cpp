// The Winsock stream the prologix-tcp bus talks through: bytes both ways,
// the deadline, a stop that wakes a waiting read, and how a peer's close and
// a refused connection are told.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/system_errors.h"
#include "gpib/byte_stream.h"
#include "gpib/stop_signal.h"

namespace quorlin::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A loopback listener on a free port and the one connection it accepts.
class Peer {
 public:
  // Binding to port 0 lets the system pick a free port, which getsockname then reads back. The
  // socket already listens when the constructor returns, so a client can connect before Accept is
  // called.
  Peer() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 1);
    int len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Peer() {
    Close();
    closesocket(listener_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  int port() const { return port_; }
  void Accept() { conn_ = accept(listener_, nullptr, nullptr); }
  void Send(const std::string& bytes) { send(conn_, bytes.data(), static_cast<int>(bytes.size()), 0); }
  // TCP may deliver the bytes in pieces, so this reads until count have come and never asks for
  // more than are missing: if 4 of 7 arrive first, the next recv asks for 3. A close or an error
  // ends it early with a shorter string.
  std::string Receive(std::size_t count) {
    std::string got;
    char buf[256];
    while (got.size() < count) {
      const int n = recv(conn_, buf, static_cast<int>(std::min(sizeof buf, count - got.size())), 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Clearing the handle makes a second call harmless, as when a test closes the connection and the
  // destructor then does so again.
  void Close() {
    if (conn_ != INVALID_SOCKET) closesocket(conn_);
    conn_ = INVALID_SOCKET;
  }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET conn_ = INVALID_SOCKET;
  int port_ = 0;
};

// Drops the reason text and leaves only the code in error; the test of unresolved names calls
// ConnectTcp itself to see both.
std::unique_ptr<gpib::ByteStream> Connect(int port, int& error) {
  std::string reason;
  return gpib::ConnectTcp("127.0.0.1", port, Clock::now() + std::chrono::seconds(10), error, reason);
}

TEST(TcpStreamWin32Test, BytesBothWaysThenTheDeadlineThenThePeersClose) {
  Peer peer;
  int error = 0;
  const auto stream = Connect(peer.port(), error);
  ASSERT_NE(stream, nullptr) << error;
  peer.Accept();
  const std::string line = "++ver\r\n";
  EXPECT_EQ(stream->Write(line, Clock::now() + std::chrono::seconds(10)).bytes, line.size());
  EXPECT_EQ(peer.Receive(line.size()), line);
  peer.Send("1.0\r\n");
  char buf[16];
  // The buffer holds 16 bytes and only 5 come: Read returns what has arrived instead of waiting to
  // fill it.
  const gpib::StreamResult got = stream->Read(buf, sizeof buf, Clock::now() + std::chrono::seconds(10));
  EXPECT_EQ(std::string(buf, got.bytes), "1.0\r\n");

  const auto start = Clock::now();
  const gpib::StreamResult quiet = stream->Read(buf, sizeof buf, start + milliseconds(100));
  EXPECT_TRUE(quiet.timedOut);
  EXPECT_EQ(quiet.bytes, 0u);
  // The lower bound sits 10 ms under the 100 ms deadline, to leave room for coarse timers.
  EXPECT_GE(Clock::now() - start, milliseconds(90));

  peer.Close();
  const gpib::StreamResult closed = stream->Read(buf, sizeof buf, Clock::now() + std::chrono::seconds(10));
  // The peer's close comes back as an error, so a caller can tell it from a quiet line, which sets
  // timedOut.
  EXPECT_EQ(closed.error, kErrorConnectionReset);
  EXPECT_FALSE(closed.timedOut);
}

TEST(TcpStreamWin32Test, AStopWakesAWaitingRead) {
  Peer peer;
  int error = 0;
  const auto stream = Connect(peer.port(), error);
  ASSERT_NE(stream, nullptr) << error;
  peer.Accept();
  gpib::StopSignal stop;
  stream->WatchStop(&stop);
  std::thread other([&] {
    std::this_thread::sleep_for(milliseconds(50));
    stop.Request();
  });
  char buf[16];
  const auto start = Clock::now();
  // Without a deadline and with a silent peer, only the stop can end this read.
  const gpib::StreamResult r = stream->Read(buf, sizeof buf, std::nullopt);
  other.join();
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST(TcpStreamWin32Test, RefusedAndUnresolvedConnectionsSayWhy) {
  int port = 0;
  {
    // The destructor closes the listener at the end of this block, so nothing listens on the port
    // when Connect tries it.
    const Peer closed;  // a port that was free a moment ago
    port = closed.port();
  }
  int error = 0;
  EXPECT_EQ(Connect(port, error), nullptr);
  EXPECT_EQ(error, WSAECONNREFUSED);
  std::string reason;
  // The .invalid domain is reserved and never resolves. The failed lookup is told as
  // WSAEHOSTUNREACH, with the details in reason.
  EXPECT_EQ(gpib::ConnectTcp("no-such-host.invalid", 1234, Clock::now() + std::chrono::seconds(10), error, reason),
            nullptr);
  EXPECT_EQ(error, WSAEHOSTUNREACH);
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace quorlin::test
