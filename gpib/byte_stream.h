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
  int error = 0;          // the system error when it failed or closed (kErrorConnectionReset: orderly close)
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

// poll()'s timeout in ms until the deadline: -1 without one, 0 once it has passed
// (on Windows the wait's, where -1 is INFINITE).
int PollTimeout(std::optional<SteadyTime> deadline);

#ifndef _WIN32
// Takes ownership of a connected descriptor (it is made non-blocking).
std::unique_ptr<ByteStream> MakeFdStream(int fd);
#endif

// A serial port in raw mode, 8N1, no flow control. Null with errno in error;
// an unsupported baud rate gives EINVAL. On Windows path is COM3 or \\.\COM10
// (the form any port takes; COM10 and above need it, and it is added when
// missing), opened through the communications API with its input discarded,
// and error is a Win32 error code (ERROR_INVALID_PARAMETER for the baud rate).
std::unique_ptr<ByteStream> OpenSerialPort(const std::string& path, int baud, int& error);
bool SupportedBaud(int baud);

// A TCP connection (names resolved by getaddrinfo), with Nagle's delay off.
// Null with errno in error (ETIMEDOUT when the deadline passed, EHOSTUNREACH
// when the name does not resolve, the resolver's words then in reason); on
// Windows through Winsock, with the WSAE... codes of those.
std::unique_ptr<ByteStream> ConnectTcp(const std::string& host, int port, std::optional<SteadyTime> deadline,
                                       int& error, std::string& reason);

#ifndef _WIN32
// The same connection as a bare descriptor (non-blocking, close-on-exec),
// or -1 with errno in error.
int ConnectTcpSocket(const std::string& host, int port, std::optional<SteadyTime> deadline, int& error,
                     std::string& reason);
#endif

}  // namespace quorlin::gpib
