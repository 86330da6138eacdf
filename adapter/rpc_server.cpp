/*
 * Serves one RPC program over TCP. An acceptor thread gives each connection a thread of its own,
 * which reads a record, has AnswerRecord check and answer it, and sends the reply before it reads
 * the next. Each call carries its connection's waiter, so a call that blocks can be woken or
 * notice its client hanging up. The connection list is shared under mutex_; a connection's thread
 * only marks itself done, and Reap takes it off the list and joins it.
 */
#include "adapter/rpc_server.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "gpib/byte_stream.h"

namespace quorlin::adapter {

namespace {

constexpr std::uint32_t kCall = 0;
constexpr std::uint32_t kReply = 1;
constexpr std::uint32_t kAccepted = 0;
constexpr std::uint32_t kDenied = 1;
constexpr std::uint32_t kRpcMismatch = 0;
constexpr std::uint32_t kRpcVersion = 2;
constexpr std::uint32_t kProgramUnavailable = 1;
constexpr std::uint32_t kProgramMismatch = 2;
// The top bit of a fragment's mark; the other 31 are its length, so 0x80000010 is a last fragment
// of 16 bytes.
constexpr std::uint32_t kLastFragment = 0x80000000u;
constexpr std::uint32_t kMaxAuthBody = 400;
// A client's next call mostly follows its last reply within tens of
// microseconds: looking for it a little while costs less than the
// scheduler's wake-up from a blocking wait.
constexpr std::chrono::microseconds kSpin{200};

void Put32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  out.append(bytes, 4);
}

std::uint32_t Get32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads the fields of a call's header in order; any read past the end fails.
class Reader {
 public:
  explicit Reader(std::string_view record) : record_(record) {}
  std::optional<std::uint32_t> Next() {
    // at_ moves only after a check like this one, so it never passes the end and the subtraction
    // cannot wrap.
    if (record_.size() - at_ < 4) return std::nullopt;
    const std::uint32_t v = Get32(reinterpret_cast<const unsigned char*>(record_.data() + at_));
    at_ += 4;
    return v;
  }
  // An opaque_auth: flavor and body, the body padded to four bytes.
  bool SkipAuth() {
    const auto flavor = Next();
    const auto length = Next();
    if (!flavor || !length || *length > kMaxAuthBody) return false;
    // Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
    const std::size_t padded = (*length + 3) & ~std::size_t{3};
    if (record_.size() - at_ < padded) return false;
    at_ += padded;
    return true;
  }
  std::string_view Rest() const { return record_.substr(at_); }

 private:
  std::string_view record_;
  std::size_t at_ = 0;
};

std::string AcceptedHeader(std::uint32_t xid, std::uint32_t status) {
  std::string out;
  for (const std::uint32_t v : {xid, kReply, kAccepted, 0u, 0u, status}) Put32(out, v);  // verifier: none
  return out;
}

// Waits until fd can be read, spinning a little first; false for a hang-up.
bool AwaitInput(int fd) {
  pollfd p{fd, POLLIN, 0};
  const auto spinEnd = std::chrono::steady_clock::now() + kSpin;
  while (std::chrono::steady_clock::now() < spinEnd) {
    // Errors and hang-ups end the spin as well; the recv that follows in ReadExactly finds out
    // which it was.
    if (poll(&p, 1, 0) != 0) return true;
  }
  for (;;) {
    const int ready = poll(&p, 1, -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool ReadExactly(int fd, char* out, std::size_t n) {
  while (n > 0) {
    // Tries first and waits only when nothing is there. A result of 0 means the client has closed,
    // which fails the read even when part of the bytes came.
    const ssize_t got = recv(fd, out, n, MSG_DONTWAIT);
    if (got > 0) {
      out += got;
      n -= static_cast<std::size_t>(got);
    } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!AwaitInput(fd)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// One record, its fragments joined; false at the end of the connection or
// for a record longer than max.
bool ReadRecord(int fd, std::size_t max, std::string& record) {
  record.clear();
  for (;;) {
    unsigned char header[4];
    if (!ReadExactly(fd, reinterpret_cast<char*>(header), 4)) return false;
    const std::uint32_t mark = Get32(header);
    const std::size_t length = mark & ~kLastFragment;
    // Compared with the room left, so no sum can overflow, and before the resize, so an excessive
    // length allocates nothing. With max 1000 and 900 bytes joined, a fragment of 200 is refused.
    if (length > max - record.size()) return false;
    const std::size_t at = record.size();
    record.resize(at + length);
    if (!ReadExactly(fd, record.data() + at, length)) return false;
    if ((mark & kLastFragment) != 0) return true;
  }
}

bool SendRecord(int fd, const std::string& body) {
  std::string out;
  out.reserve(body.size() + 4);
  // Mark and body share one buffer, so the mark does not go out as a small packet of its own now
  // that Nagle's delay is off.
  Put32(out, kLastFragment | static_cast<std::uint32_t>(body.size()));
  out += body;
  std::size_t done = 0;
  while (done < out.size()) {
    // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished client into
    // an error return in place of SIGPIPE.
    const ssize_t sent = send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// A call's wait: an eventfd the gateway's Wake writes, and the client's
// socket, whose hang-up ends the wait for good.
class SocketWaiter final : public CallWaiter {
 public:
  explicit SocketWaiter(int socket) : socket_(socket), event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~SocketWaiter() override {
    if (event_ >= 0) close(event_);
  }
  SocketWaiter(const SocketWaiter&) = delete;
  SocketWaiter& operator=(const SocketWaiter&) = delete;

  bool Wait(std::unique_lock<std::mutex>& lock, SteadyTime deadline) override {
    // Released so that another thread can change what is waited for and call Wake. A Wake before
    // the poll starts is not lost: the eventfd stays readable until it is read.
    lock.unlock();
    // The socket is watched for a hang-up only; with POLLIN, a request the client sent ahead would
    // end every wait at once.
    pollfd fds[2] = {{event_, POLLIN, 0}, {socket_, POLLRDHUP, 0}};
    const int ready = poll(fds, 2, gpib::PollTimeout(deadline));
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      // Sets the count back to zero, however many wakes it holds; otherwise the next wait would
      // return immediately.
      [[maybe_unused]] const ssize_t n = read(event_, &count, sizeof count);
    }
    lock.lock();
    // A timeout also gives true, so the caller has to check its condition and the deadline itself.
    return ready <= 0 || (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
  }
  void Wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(event_, &one, sizeof one);
  }

 private:
  int socket_;
  int event_;
};

}  // namespace

struct RpcServer::Connection {
  Connection(int id, int fd, sockaddr_in peer) : id(id), fd(fd), peer(peer), waiter(fd) {}
  ~Connection() {
    // Joined before the close, because the thread uses fd until it ends and the system may hand
    // the number out again.
    if (thread.joinable()) thread.join();
    close(fd);
  }
  const int id;
  const int fd;
  const sockaddr_in peer;
  SocketWaiter waiter;
  std::thread thread;
  std::atomic<bool> done{false};
};

RpcServer::RpcServer(int listener, Program program)
    : program_(std::move(program)), listener_(listener), stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // The port is asked of the socket, so a listener bound to port 0 yields the one the system
  // chose.
  ok_ = listener_ >= 0 && stop_ >= 0 && getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  port_ = ntohs(address.sin_port);
}

RpcServer::~RpcServer() {
  // The acceptor polls both descriptors, so it has to end before they are closed.
  Stop();
  if (listener_ >= 0) close(listener_);
  if (stop_ >= 0) close(stop_);
}

void RpcServer::Start() {
  if (ok_ && !acceptor_.joinable()) acceptor_ = std::thread([this] { Accept(); });
}

void RpcServer::Stop() {
  // Lets only the first call through, so the destructor does nothing more after an explicit Stop.
  if (stopping_.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(stop_, &one, sizeof one);
  // The acceptor ends first, so no connection can be added after the loop below has shut them
  // down.
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ends blocked reads and waits, but leaves the descriptor open for the thread still using it;
    // Connection's destructor closes it.
    for (const auto& c : connections_) shutdown(c->fd, SHUT_RDWR);
  }
  Reap(true);
}

// Connections are destroyed here and not by their own threads, since a thread cannot join itself.
// With all set, their sockets should be shut down already, or the join waits for the clients.
void RpcServer::Reap(bool all) {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  finished.clear();  // joins outside the lock
}

void RpcServer::Accept() {
  const int one = 1;
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    // An interrupted poll leaves both revents at zero and comes through here to poll again.
    if (fds[0].revents == 0) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Before the limit is checked, so that finished connections do not count towards it.
    Reap(false);
    std::lock_guard<std::mutex> lock(mutex_);
    if (connections_.size() >= kMaxConnections) {
      close(fd);  // as a gateway out of sockets would
      continue;
    }
    // A request-and-reply protocol pays Nagle's delay on every call.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connections_.push_back(std::make_unique<Connection>(nextConnection_++, fd, peer));
    // The object is on the heap, so the reference held by the thread stays good when Reap moves
    // its pointer to another list.
    Connection& connection = *connections_.back();
    connection.thread = std::thread([this, &connection] { Serve(connection); });
  }
}

// No value means a header cut short or malformed, and Serve ends the connection; an empty string
// means nothing is to be sent; anything else is the reply without its record mark.
std::optional<std::string> AnswerRecord(const RpcServer::Program& program, RpcCall call, std::string_view record) {
  Reader reader(record);
  const auto xid = reader.Next();
  const auto type = reader.Next();
  if (!xid || !type) return std::nullopt;
  std::string reply;
  if (*type != kCall) return reply;  // a reply has no business here
  const auto rpcVersion = reader.Next();
  if (!rpcVersion) return std::nullopt;
  if (*rpcVersion != kRpcVersion) {
    for (const std::uint32_t v : {*xid, kReply, kDenied, kRpcMismatch, kRpcVersion, kRpcVersion}) Put32(reply, v);
    return reply;
  }
  const auto number = reader.Next();
  const auto version = reader.Next();
  const auto procedure = reader.Next();
  if (!number || !version || !procedure || !reader.SkipAuth() || !reader.SkipAuth()) return std::nullopt;
  if (*number != program.number) return AcceptedHeader(*xid, kProgramUnavailable);
  if (*version != program.version) {
    reply = AcceptedHeader(*xid, kProgramMismatch);
    // The lowest and highest version served, which are the same here.
    Put32(reply, program.version);
    Put32(reply, program.version);
    return reply;
  }
  // Procedure 0 is by RPC custom a call that does nothing, so it is answered without troubling the
  // program.
  if (*procedure == 0) return AcceptedHeader(*xid, static_cast<std::uint32_t>(RpcReply::Status::kSuccess));
  call.procedure = *procedure;
  call.arguments = reader.Rest();
  const RpcReply answer = program.serve(call);
  reply = AcceptedHeader(*xid, static_cast<std::uint32_t>(answer.status));
  if (answer.status == RpcReply::Status::kSuccess) reply += answer.results;
  return reply;
}

void RpcServer::Serve(Connection& connection) {
  std::string record;
  // A template for every call: AnswerRecord gets a copy and fills in the procedure and arguments
  // there.
  const RpcCall call{connection.id, 0, {}, connection.peer, &connection.waiter};
  while (!stopping_ && ReadRecord(connection.fd, program_.maxRecord, record)) {
    const std::optional<std::string> reply = AnswerRecord(program_, call, record);
    if (!reply || (!reply->empty() && !SendRecord(connection.fd, *reply))) break;
  }
  // Runs however the loop ended, and before done is set, so the program can let go of what this
  // client held.
  if (program_.closed) program_.closed(connection.id);
  connection.done = true;
}

}  // namespace quorlin::adapter
