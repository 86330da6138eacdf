/*
 * Carries ONC RPC calls over a TCP socket that is already connected, behind the RPC library's own
 * CLIENT interface, with one deadline for the whole of each call. RpcClientOnSocket makes a
 * Connection whose handle leads the library's clnt_ macros to the functions in kOperations. Call
 * encodes the request, sends it, and reads records until one answers it. The buffers, the xid and
 * the last error live in the Connection without a lock, so a client serves one call at a time. A
 * failed call leaves its reason there, where CallErrno finds it until the next call clears it.
 */
#include "gpib/vxi11/vxi11_rpc_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "gpib/byte_stream.h"

namespace quorlin::gpib::vxi11 {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The top bit of a record mark flags the last fragment, and the other 31 bits are the fragment's
// length.
constexpr std::uint32_t kLastFragment = 0x80000000u;
// Stands in for no limit, so that a call always has a finite deadline to add up. It is 2678400000
// ms, too much for a 32-bit int.
constexpr milliseconds kMonth{31LL * 24 * 3600 * 1000};
// Bytes taken from the socket at a time; a 1601-point FORM5 reply fits.
constexpr std::size_t kReceiveChunk = 1 << 16;
// xid, direction, RPC version, program, version, procedure, two empty
// AUTH_NONE parts, and the record mark.
constexpr std::size_t kCallHeaderBytes = 4 + 6 * 4 + 2 * 8;

// Bytes that are written before they are read: growing it keeps what it
// holds and leaves the new room as it is (a vector would zero it).
class Buffer {
 public:
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // Shrinking only lowers size_ and keeps the memory for the next call. Growth at least doubles
  // the capacity, so 120 bytes wanted with room for 100 allocates 200; it also invalidates
  // pointers taken from data().
  void Resize(std::size_t size) {
    if (size > capacity_) {
      const std::size_t capacity = std::max(size, 2 * capacity_);
      auto grown = std::make_unique_for_overwrite<char[]>(capacity);
      if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
      bytes_ = std::move(grown);
      capacity_ = capacity;
    }
    size_ = size;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// One client's whole state. The handle's cl_private points back at the object that holds it, so a
// Connection must stay where it was allocated.
struct Connection {
  CLIENT handle{};
  int fd = -1;
  unsigned long program = 0;
  unsigned long version = 0;
  std::uint32_t xid = 0;
  milliseconds wait{kMonth};
  rpc_err error{};
  Buffer request;
  Buffer received;  // taken from the socket, not used yet (from next on)
  std::size_t next = 0;
  Buffer record;
};

Connection& Of(CLIENT* client) { return *static_cast<Connection*>(client->cl_private); }

enum clnt_stat Failed(Connection& c, enum clnt_stat status, int error = 0) {
  c.error.re_status = status;
  c.error.re_errno = error;
  return status;
}

// Waits until fd is ready for events; false with errno when the deadline passed (ETIMEDOUT) or poll failed.
bool WaitFor(int fd, short events, SteadyTime deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, PollTimeout(deadline));
    // An error or hang-up on the socket also counts as ready; the send or recv that follows then
    // reports it.
    if (ready > 0) return true;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      // Only the clock ends the wait: poll takes its timeout as an int, which a wait of kMonth
      // does not fit, so a poll that runs out early is repeated.
      if (Clock::now() < deadline) continue;
      errno = ETIMEDOUT;
    }
    return false;
  }
}

enum clnt_stat SendRequest(Connection& c, SteadyTime deadline) {
  std::size_t done = 0;
  while (done < c.request.size()) {
    // Sending is tried before any waiting, since the socket usually has room. MSG_NOSIGNAL turns a
    // closed peer into EPIPE instead of a SIGPIPE that could end the process.
    const ssize_t n = send(c.fd, c.request.data() + done, c.request.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Failed(c, RPC_CANTSEND, errno);
    if (!WaitFor(c.fd, POLLOUT, deadline))
      return errno == ETIMEDOUT ? Failed(c, RPC_TIMEDOUT) : Failed(c, RPC_CANTSEND, errno);
  }
  return RPC_SUCCESS;
}

// Exactly n bytes, from what was received before first. The socket is
// waited on before it is read: the answer to a request just sent is rarely
// there yet.
enum clnt_stat Receive(Connection& c, char* out, std::size_t n, SteadyTime deadline) {
  // A length of 0 succeeds at once without touching the socket or the deadline.
  while (n > 0) {
    if (c.next < c.received.size()) {
      const std::size_t take = std::min(n, c.received.size() - c.next);
      std::memcpy(out, c.received.data() + c.next, take);
      c.next += take;
      out += take;
      n -= take;
      continue;
    }
    if (!WaitFor(c.fd, POLLIN, deadline))
      return errno == ETIMEDOUT ? Failed(c, RPC_TIMEDOUT) : Failed(c, RPC_CANTRECV, errno);
    // Everything received earlier has been used up by now, so the buffer can be filled from its
    // start. One recv may bring more than n bytes; the rest waits there for the next Receive, as
    // when a record's body arrives together with its mark.
    c.received.Resize(kReceiveChunk);
    c.next = 0;
    const ssize_t got = recv(c.fd, c.received.data(), c.received.size(), 0);
    c.received.Resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // The peer closed the connection in an orderly way, which sets no errno, so ECONNRESET is
    // given.
    if (got == 0) return Failed(c, RPC_CANTRECV, ECONNRESET);
    if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return Failed(c, RPC_CANTRECV, errno);
  }
  return RPC_SUCCESS;
}

// One whole record, fragment by fragment, by the deadline however the
// fragments come: empty ones, or a byte at a time.
enum clnt_stat ReceiveRecord(Connection& c, SteadyTime deadline) {
  c.record.Resize(0);
  for (;;) {
    // Receive does not look at the clock while it has bytes in hand, so without this test a run of
    // empty fragments could keep the loop going past the deadline.
    if (Clock::now() >= deadline) return Failed(c, RPC_TIMEDOUT);
    char mark[4];
    if (const enum clnt_stat s = Receive(c, mark, sizeof mark, deadline); s != RPC_SUCCESS) return s;
    std::uint32_t word = 0;
    std::memcpy(&word, mark, sizeof word);
    word = ntohl(word);
    const std::size_t length = word & ~kLastFragment;
    // Tested before the record grows, so a mark cannot make it allocate more than the limit. The
    // record never exceeds kMaxReplyRecord, so the subtraction cannot wrap.
    if (length > kMaxReplyRecord - c.record.size()) return Failed(c, RPC_CANTRECV, EMSGSIZE);
    const std::size_t at = c.record.size();
    c.record.Resize(at + length);
    if (const enum clnt_stat s = Receive(c, c.record.data() + at, length, deadline); s != RPC_SUCCESS) return s;
    // Marks 0x00000010 and 0x80000008, for example, give one record of 16 + 8 = 24 bytes.
    if ((word & kLastFragment) != 0) return RPC_SUCCESS;
  }
}

// Builds the whole request in one buffer, leaving the first 4 bytes free for the record mark,
// which needs the encoded length. A portmapper question has 16 bytes of arguments: 60 bytes in
// all, 56 of them after the mark, which is 0x80000038.
bool EncodeCall(Connection& c, rpcproc_t procedure, xdrproc_t encodeArgs, void* args) {
  const std::size_t argBytes = xdr_sizeof(encodeArgs, args);
  c.request.Resize(kCallHeaderBytes + argBytes);
  XDR x;
  xdrmem_create(&x, c.request.data() + 4, static_cast<u_int>(c.request.size() - 4), XDR_ENCODE);
  rpc_msg call{};
  call.rm_xid = c.xid;
  call.rm_direction = CALL;
  call.rm_call.cb_rpcvers = RPC_MSG_VERSION;
  call.rm_call.cb_prog = c.program;
  call.rm_call.cb_vers = c.version;
  call.rm_call.cb_proc = procedure;
  call.rm_call.cb_cred = _null_auth;
  call.rm_call.cb_verf = _null_auth;
  const bool encoded = xdr_callmsg(&x, &call) && encodeArgs(&x, args);
  const u_int length = xdr_getpos(&x);
  xdr_destroy(&x);
  if (!encoded) return false;
  const std::uint32_t mark = htonl(kLastFragment | length);
  std::memcpy(c.request.data(), &mark, sizeof mark);
  c.request.Resize(4 + length);
  return true;
}

// Returns the RPC status and keeps it in the Connection too. Each call takes a fresh xid before
// encoding, and nothing is sent a second time.
enum clnt_stat Call(CLIENT* client, rpcproc_t procedure, xdrproc_t encodeArgs, void* args, xdrproc_t decodeResults,
                    void* results, timeval /*ignored: the wait set with SetRpcWait rules*/) {
  Connection& c = Of(client);
  const SteadyTime deadline = Clock::now() + c.wait;
  c.error = {};
  ++c.xid;
  if (!EncodeCall(c, procedure, encodeArgs, args)) return Failed(c, RPC_CANTENCODEARGS);
  if (const enum clnt_stat s = SendRequest(c, deadline); s != RPC_SUCCESS) return s;
  for (;;) {
    if (const enum clnt_stat s = ReceiveRecord(c, deadline); s != RPC_SUCCESS) return s;
    std::uint32_t xid = 0;
    if (c.record.size() < sizeof xid) continue;
    std::memcpy(&xid, c.record.data(), sizeof xid);
    // Such answers turn up when an earlier call timed out and its reply came late. Skipping them
    // does not extend the deadline.
    if (ntohl(xid) != c.xid) continue;  // the answer to an earlier call: not this one's
    XDR x;
    xdrmem_create(&x, c.record.data(), static_cast<u_int>(c.record.size()), XDR_DECODE);
    rpc_msg reply{};
    reply.acpted_rply.ar_verf = _null_auth;
    // The results are decoded straight into the caller's object, as part of decoding the reply
    // message.
    reply.acpted_rply.ar_results.where = static_cast<char*>(results);
    reply.acpted_rply.ar_results.proc = decodeResults;
    const bool decoded = xdr_replymsg(&x, &reply);
    xdr_destroy(&x);
    // With a null oa_base the decoder allocates the verifier's bytes itself, so they are freed
    // here. The accepted and rejected replies share a union, hence the test of rp_stat before the
    // verifier is touched.
    if (reply.rm_reply.rp_stat == MSG_ACCEPTED && reply.acpted_rply.ar_verf.oa_base != nullptr)
      xdr_free(reinterpret_cast<xdrproc_t>(xdr_opaque_auth), reinterpret_cast<char*>(&reply.acpted_rply.ar_verf));
    if (!decoded) {
      // Whatever part of the results was decoded is let go at once.
      xdr_free(decodeResults, static_cast<char*>(results));
      return Failed(c, RPC_CANTDECODERES);
    }
    // Turns a refusal by the server, such as an unknown program or procedure, into an RPC status;
    // a good reply gives RPC_SUCCESS.
    _seterr_reply(&reply, &c.error);
    return c.error.re_status;
  }
}

void Abort(CLIENT*) {}

void GetError(CLIENT* client, rpc_err* error) { *error = Of(client).error; }

bool_t FreeResults(CLIENT*, xdrproc_t decodeResults, void* results) {
  xdr_free(decodeResults, static_cast<char*>(results));
  return TRUE;
}

// Closes the socket and frees the Connection with the handle inside it, so the client pointer is
// dead afterwards.
void Destroy(CLIENT* client) {
  Connection* c = &Of(client);
  close(c->fd);
  delete c;
}

bool_t Control(CLIENT* client, u_int request, void* info) {
  Connection& c = Of(client);
  switch (request) {
    case CLSET_TIMEOUT: {
      const auto* tv = static_cast<const timeval*>(info);
      // Kept in whole milliseconds: 2 s and 500999 us become 2500 ms. It takes effect with the
      // next call, as a call fixes its deadline when it starts.
      c.wait = milliseconds(static_cast<long long>(tv->tv_sec) * 1000 + tv->tv_usec / 1000);
      return TRUE;
    }
    case CLGET_TIMEOUT: {
      auto* tv = static_cast<timeval*>(info);
      tv->tv_sec = static_cast<time_t>(c.wait.count() / 1000);
      tv->tv_usec = static_cast<suseconds_t>(c.wait.count() % 1000 * 1000);
      return TRUE;
    }
    case CLGET_FD:
      *static_cast<int*>(info) = c.fd;
      return TRUE;
    default:
      return FALSE;
  }
}

// Filled by position, so the order must be that of the library's clnt_ops. The table holds no
// state and is shared by all clients.
__rpc_client::clnt_ops kOperations{Call, Abort, GetError, FreeResults, Destroy, Control};

}  // namespace

// Takes over fd whatever the outcome: it is closed here on failure and by Destroy otherwise.
CLIENT* RpcClientOnSocket(int fd, unsigned long program, unsigned long version, int& error) {
  const int flags = fcntl(fd, F_GETFL);
  // Without O_NONBLOCK a send or recv could block past the deadline, which is enforced only in
  // WaitFor.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    // Saved before close, which may change errno.
    error = errno;
    close(fd);
    return nullptr;
  }
  auto* c = new Connection;
  c->fd = fd;
  c->program = program;
  c->version = version;
  // Any start will do; consecutive calls only need different ones.
  c->xid = static_cast<std::uint32_t>(Clock::now().time_since_epoch().count()) ^ static_cast<std::uint32_t>(getpid());
  c->handle.cl_auth = authnone_create();
  c->handle.cl_ops = &kOperations;
  c->handle.cl_private = c;
  return &c->handle;
}

void SetRpcWait(CLIENT* client, std::optional<milliseconds> wait) {
  // No value means kMonth, and a negative wait becomes 0, with which a call still tries to send
  // but does not wait for the reply.
  const long long ms = wait ? std::max<long long>(0, wait->count()) : kMonth.count();
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
  clnt_control(client, CLSET_TIMEOUT, reinterpret_cast<char*>(&tv));
}

// Must be asked before the client is destroyed or used again. Only failures to send or receive
// have an errno of their own; a refusal or an undecodable reply gives EPROTO, and the result is
// never 0.
int CallErrno(CLIENT* client, int status) {
  if (status == RPC_TIMEDOUT) return ETIMEDOUT;
  if (status != RPC_CANTSEND && status != RPC_CANTRECV) return EPROTO;
  rpc_err e{};
  clnt_geterr(client, &e);
  return e.re_errno != 0 ? e.re_errno : ECONNRESET;
}

}  // namespace quorlin::gpib::vxi11
