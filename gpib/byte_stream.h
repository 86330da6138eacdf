#pragma once
// A bidirectional byte stream to a GPIB adapter: a serial port, a TCP
// connection, or in tests one end of a socket pair or a pseudo-terminal.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorlin::gpib {

class StopSignal;

using SteadyTime = std::chrono::steady_clock::time_point;

struct StreamResult {
  std::size_t bytes = 0;  // moved by this call
  bool timedOut = false;  // the deadline passed first
  bool stopped = false;   // a stop was requested while the call waited
  int error = 0;          // errno when the stream failed or closed (ECONNRESET for an orderly close)
};

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Writes all of data unless the deadline (nullopt: none) passes or the stream fails.
  virtual StreamResult Write(std::string_view data, std::optional<SteadyTime> deadline) = 0;
  // Waits for at least one byte until the deadline, then takes what is there, at most max.
  virtual StreamResult Read(char* out, std::size_t max, std::optional<SteadyTime> deadline) = 0;
  // A call that would wait returns at once, stopped, while stop is requested. Null: none.
  void WatchStop(const StopSignal* stop) { stop_ = stop; }

 protected:
  const StopSignal* stop_ = nullptr;
};

// poll()'s timeout in ms until the deadline: -1 without one, 0 once it has passed.
int PollTimeout(std::optional<SteadyTime> deadline);

// Takes ownership of a connected descriptor (it is made non-blocking).
std::unique_ptr<ByteStream> MakeFdStream(int fd);

// A serial port in raw mode, 8N1, no flow control. Null with errno in error;
// an unsupported baud rate gives EINVAL.
std::unique_ptr<ByteStream> OpenSerialPort(const std::string& path, int baud, int& error);
bool SupportedBaud(int baud);

// A TCP connection (names resolved by getaddrinfo), with Nagle's delay off.
// Null with errno in error (ETIMEDOUT when the deadline passed, EHOSTUNREACH
// when the name does not resolve, the resolver's words then in reason).
std::unique_ptr<ByteStream> ConnectTcp(const std::string& host, int port, std::optional<SteadyTime> deadline,
                                       int& error, std::string& reason);

// The same connection as a bare descriptor (non-blocking, close-on-exec),
// or -1 with errno in error.
int ConnectTcpSocket(const std::string& host, int port, std::optional<SteadyTime> deadline, int& error,
                     std::string& reason);

}  // namespace quorlin::gpib
