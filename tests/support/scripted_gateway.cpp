/*
 * Plays a VXI-11 gateway over a socket pair, on a thread of its own. Connector hands the client
 * end to the bus under test; Run then reads one RPC call at a time, records it and answers it,
 * from the script unless it concerns the link. The answer's kind decides how the reply goes out:
 * whole, late, byte by byte, cut short or not at all. The test's thread shares calls_ with Run
 * under mutex_ and steers it through stop_ and hangUp_.
 */
#include "support/scripted_gateway.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace quorlin::test {

namespace {

// The top bit of a record mark tells the last fragment; the other 31 bits are the fragment's
// length.
constexpr std::uint32_t kLastFragment = 0x80000000u;

void PutWord(std::string& out, std::uint32_t word) {
  const std::uint32_t n = htonl(word);
  out.append(reinterpret_cast<const char*>(&n), 4);
}

// Reads the big-endian word at position at and moves at past it; throws when fewer than four bytes
// are left.
std::uint32_t Word(const std::string& s, std::size_t& at) {
  std::uint32_t n = 0;
  if (at + 4 > s.size()) throw std::runtime_error("short RPC call");
  std::memcpy(&n, s.data() + at, 4);
  at += 4;
  return ntohl(n);
}

void SkipOpaqueAuth(const std::string& s, std::size_t& at) {
  Word(s, at);  // flavour
  const std::uint32_t length = Word(s, at);
  // XDR pads opaque bytes to a multiple of four, so a length of 5 moves on by 8.
  at += (length + 3) / 4 * 4;
}

}  // namespace

std::string ReadReply(int error, int reason, const std::string& data) {
  Device_ReadResp r{};
  r.error = error;
  r.reason = reason;
  r.data.data_len = static_cast<u_int>(data.size());
  // r borrows the bytes of data rather than owning them, so it must not be passed to xdr_free.
  r.data.data_val = const_cast<char*>(data.data());
  return EncodeXdr(xdr_Device_ReadResp, r);
}

std::string WriteReply(int error, unsigned size) { return EncodeXdr(xdr_Device_WriteResp, Device_WriteResp{error, size}); }

std::string ErrorReply(int error) { return EncodeXdr(xdr_Device_Error, Device_Error{error}); }

ScriptedGateway::ScriptedGateway(Script script, unsigned maxRecvSize, int linkError)
    : script_(std::move(script)), maxRecvSize_(maxRecvSize), linkError_(linkError) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
  client_ = fds[0];
  fd_ = fds[1];
  // The thread starts last, because Run uses fd_ at once.
  thread_ = std::thread([this] { Run(); });
}

ScriptedGateway::~ScriptedGateway() {
  // The thread must have ended before the descriptors are closed, as it may be using fd_ until
  // then. Its waits are short, so it notices stop_ soon.
  stop_ = true;
  thread_.join();
  if (fd_ >= 0) close(fd_);
  if (client_ >= 0) close(client_);
}

gpib::Vxi11Bus::Connector ScriptedGateway::Connector() {
  return [this](std::optional<gpib::SteadyTime>, int& error, std::string& cause) {
    if (client_ < 0) {
      error = ECONNREFUSED;
      cause = "scripted gateway: Connection refused";
      return -1;
    }
    // The caller owns the descriptor from here on. With client_ at -1 the destructor leaves it
    // alone, and a second connection attempt is refused.
    const int fd = client_;
    client_ = -1;
    return fd;
  };
}

void ScriptedGateway::HangUp() {
  hangUp_ = true;
  // Waits up to 500 times 2 ms, about a second, for ReadRecord to close the socket and clear the
  // flag. The flag is looked at only while the gateway waits for call bytes.
  for (int i = 0; i < 500 && hangUp_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::vector<RpcCall> ScriptedGateway::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<Device_ReadParms> ScriptedGateway::ReadCalls() {
  std::vector<Device_ReadParms> out;
  for (const RpcCall& c : Calls()) {
    Device_ReadParms p{};
    if (c.procedure == device_read && DecodeXdr(xdr_Device_ReadParms, c.args, p)) out.push_back(p);
  }
  return out;
}

std::vector<Device_WriteParms> ScriptedGateway::WriteCalls() {
  std::vector<Device_WriteParms> out;
  for (const RpcCall& c : Calls()) {
    Device_WriteParms p{};
    if (c.procedure != device_write || !DecodeXdr(xdr_Device_WriteParms, c.args, p)) continue;
    // The decoded bytes are freed before the copy is kept, so the entries serve for their numbers
    // only; Written returns the data.
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms), reinterpret_cast<char*>(&p));
    out.push_back(p);
  }
  return out;
}

std::vector<std::string> ScriptedGateway::Written() {
  std::vector<std::string> out;
  for (const RpcCall& c : Calls()) {
    Device_WriteParms p{};
    if (c.procedure != device_write || !DecodeXdr(xdr_Device_WriteParms, c.args, p)) continue;
    // The string copies the bytes, so it has to be made before xdr_free releases them.
    out.emplace_back(p.data.data_val, p.data.data_len);
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms), reinterpret_cast<char*>(&p));
  }
  return out;
}

// Joins the fragments of one call into record, without their marks. Returns false when the gateway
// is stopping, was told to hang up, or finds the connection closed.
bool ScriptedGateway::ReadRecord(std::string& record) {
  record.clear();
  bool last = false;
  while (!last) {
    std::string header;
    std::size_t want = 4;
    std::string* into = &header;
    // Part 0 reads the four-byte mark into header, part 1 the fragment's body onto the end of
    // record.
    for (int part = 0; part < 2; ++part) {
      while (into->size() < want) {
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms limit lets an idle gateway see stop_ and hangUp_.
        const int ready = poll(&p, 1, 20);
        if (stop_) return false;
        if (hangUp_) {
          close(fd_);
          fd_ = -1;
          hangUp_ = false;
          return false;
        }
        if (ready <= 0) continue;
        char buf[65536];
        // Never asks for more than the current part lacks, so bytes of the next fragment or call
        // stay in the socket.
        const ssize_t n = read(fd_, buf, std::min(sizeof buf, want - into->size()));
        if (n <= 0) return false;
        into->append(buf, static_cast<std::size_t>(n));
      }
      if (part == 0) {
        std::size_t at = 0;
        const std::uint32_t mark = Word(header, at);
        last = (mark & kLastFragment) != 0;
        // The target is the size of the whole record: with 100 bytes gathered and a fragment of
        // 40, reading goes on to 140.
        want = record.size() + (mark & ~kLastFragment);
        into = &record;
      }
    }
  }
  return true;
}

bool ScriptedGateway::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Without MSG_NOSIGNAL, writing to a client that has closed would raise SIGPIPE and end the
    // test program. send may also take just part of the bytes, hence the loop.
    const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void ScriptedGateway::Run() {
  std::string record;
  while (!stop_ && ReadRecord(record)) {
    std::size_t at = 0;
    RpcCall call;
    call.xid = Word(record, at);
    Word(record, at);  // CALL
    Word(record, at);  // RPC version
    Word(record, at);  // program
    Word(record, at);  // version
    call.procedure = static_cast<int>(Word(record, at));
    SkipOpaqueAuth(record, at);
    SkipOpaqueAuth(record, at);
    call.args = record.substr(at);
    {
      // Recorded before any answer goes out, so a test that has its reply also finds the call in
      // Calls.
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
    }
    GatewayAnswer answer;
    // Link calls are answered here and never reach the script. For other calls, a script that
    // returns nothing gets the client an "operation not supported" error.
    if (call.procedure == create_link) {
      answer.result = EncodeXdr(xdr_Create_LinkResp, Create_LinkResp{linkError_, 1, 0, maxRecvSize_});
    } else if (call.procedure == destroy_link) {
      answer.result = ErrorReply(0);
    } else if (auto scripted = script_(call)) {
      answer = *scripted;
    } else {
      answer.result = ErrorReply(VXI11_OPERATION_NOT_SUPPORTED);
    }
    if (answer.kind == GatewayAnswer::Kind::kSilence) continue;
    // Raw bytes go out as they are, with no record mark or RPC header.
    if (answer.kind == GatewayAnswer::Kind::kRaw) {
      Send(answer.result);
      continue;
    }
    std::string reply;
    PutWord(reply, 0);  // the record mark, set below
    PutWord(reply, call.xid);
    PutWord(reply, 1);  // REPLY
    PutWord(reply, 0);  // MSG_ACCEPTED
    PutWord(reply, 0);  // verifier: AUTH_NONE
    PutWord(reply, 0);
    PutWord(reply, 0);  // SUCCESS
    reply += answer.result;
    // The mark does not count its own four bytes. With an 8-byte result, reply holds 4 + 24 + 8 =
    // 36 bytes and the mark is 0x80000020, the last-fragment bit plus 32.
    const std::uint32_t mark = htonl(kLastFragment | static_cast<std::uint32_t>(reply.size() - 4));
    std::memcpy(reply.data(), &mark, 4);
    // Sleeps in slices of at most 5 ms, 12 ms as 5, 5 and 2, so that the destructor need not wait
    // out a long delay.
    const auto pause = [this](int ms) {
      for (int waited = 0; waited < ms && !stop_; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5, ms - waited)));
    };
    // For a trickle the delay applies before each byte instead.
    if (answer.kind != GatewayAnswer::Kind::kTrickle) pause(answer.delayMs);
    if (answer.kind == GatewayAnswer::Kind::kEmptyFragments) {
      std::string empty;
      PutWord(empty, 0);  // length 0, not the last
      // None of these fragments is the last, so the client's record never completes, and the real
      // reply is not sent. A delay of 0 counts as 1 in the division.
      for (int sent = 0; !stop_ && sent < kEmptyFragmentsForMs / std::max(1, answer.delayMs); ++sent) {
        if (!Send(empty)) break;
        pause(answer.delayMs);
      }
      continue;
    }
    if (answer.kind == GatewayAnswer::Kind::kTrickle) {
      for (std::size_t at = 0; at < reply.size() && !stop_; ++at) {
        pause(answer.delayMs);
        if (!Send(reply.substr(at, 1))) break;
      }
      continue;
    }
    if (answer.kind == GatewayAnswer::Kind::kCutAndClose) {
      Send(reply.substr(0, answer.keep));
      close(fd_);
      // Marks the socket as closed, so the destructor does not close the number again after it may
      // have been reused.
      fd_ = -1;
      return;
    }
    Send(reply);
  }
}

}  // namespace quorlin::test
