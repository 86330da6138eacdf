#pragma once
// ONC RPC calls (RFC 5531) over TCP with record marking, one program on one
// listening socket, a thread per connection: a client that stops in the
// middle of a record, or whose call waits, holds up nobody else. Calls of
// one connection are answered one at a time, in order. Procedure 0 (the
// ping every RPC program answers) is served here; a call for another
// program or version, or a record that is no call, is answered as RFC 5531
// says. A record longer than the program allows, or one that cannot be
// parsed, closes its connection.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "adapter/call_waiter.h"

namespace quorlin::adapter {

struct RpcCall {
  int connection = 0;  // unique for the server's life
  std::uint32_t procedure = 0;
  std::string_view arguments;  // XDR
  sockaddr_in peer{};
  CallWaiter* waiter = nullptr;  // the connection's
};

struct RpcReply {
  enum class Status : std::uint32_t { kSuccess = 0, kProcedureUnavailable = 3, kGarbageArguments = 4, kSystemError = 5 };
  Status status = Status::kSuccess;
  std::string results;  // XDR, with kSuccess
};

class RpcServer {
 public:
  struct Program {
    std::uint32_t number = 0;
    std::uint32_t version = 0;
    std::size_t maxRecord = 0;  // bytes of one call, header included
    std::function<RpcReply(const RpcCall&)> serve;
    std::function<void(int connection)> closed;  // after its last call
  };
  static constexpr std::size_t kMaxConnections = 128;

  // listener: bound and listening; owned from here on.
  RpcServer(int listener, Program program);
  ~RpcServer();
  RpcServer(const RpcServer&) = delete;
  RpcServer& operator=(const RpcServer&) = delete;

  bool ok() const { return ok_; }
  int port() const { return port_; }
  // Accepting and serving in threads of its own, until Stop.
  void Start();
  // Closes the listener, ends every connection (a waiting call too) and
  // waits for their threads.
  void Stop();

 private:
  struct Connection;

  void Accept();
  void Serve(Connection& connection);
  void Reap(bool all);

  const Program program_;
  int listener_ = -1;
  int stop_ = -1;  // eventfd: the accepting thread's stop
  int port_ = 0;
  bool ok_ = false;
  std::thread acceptor_;
  std::mutex mutex_;  // connections_
  std::list<std::unique_ptr<Connection>> connections_;
  int nextConnection_ = 1;
  std::atomic<bool> stopping_{false};
};

// The reply to one record that came on call's connection (call carries the
// connection, peer and waiter; the rest is read off the record): the record
// body to send back, empty for nothing to answer, nullopt when the record is
// not a call that can be parsed and the connection should close.
std::optional<std::string> AnswerRecord(const RpcServer::Program& program, RpcCall call, std::string_view record);

}  // namespace quorlin::adapter
