/*
 * Translates RPC calls into gateway calls and their results back into XDR. ServeCoreCall and
 * ServeAbortCall choose by procedure number, Handle decodes the arguments and runs a lambda on
 * them, and the lambda encodes the reply. Errors from the gateway travel inside an ordinary reply;
 * the RPC status reports only arguments that don't decode, a procedure not served here or a reply
 * that fails to encode. InterruptChannels keeps one callback socket per connection, guarded by a
 * mutex of its own.
 */
#include "adapter/vxi11_procedures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "gpib/byte_stream.h"
#include "vxi11_rpc.h"

namespace quorlin::adapter {

namespace {

// Bounds the connect to the client's host, which keeps the create_intr_chan call waiting for its
// answer.
constexpr std::chrono::milliseconds kCallBackWait{2000};

// The call's arguments, decoded by rpcgen's routine and freed with it.
template <typename T>
class Decoded {
 public:
  using Routine = bool_t (*)(XDR*, T*);
  // The value is zeroed before decoding: XDR routines allocate strings and arrays where they find
  // a null pointer, and would write through a stray one. The const_cast is sound because
  // XDR_DECODE only reads the buffer.
  Decoded(Routine routine, std::string_view bytes) : routine_(routine) {
    XDR xdr;
    xdrmem_create(&xdr, const_cast<char*>(bytes.data()), static_cast<u_int>(bytes.size()), XDR_DECODE);
    ok_ = routine_(&xdr, &value) != 0;
    xdr_destroy(&xdr);
  }
  // Runs after a failed decode too, since some members may already have been allocated by then.
  ~Decoded() { xdr_free(reinterpret_cast<xdrproc_t>(routine_), &value); }
  // A copy would share the decoded pointers and free them twice.
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  bool ok() const { return ok_; }
  T value{};

 private:
  Routine routine_;
  bool ok_ = false;
};

template <typename T>
RpcReply Encoded(bool_t (*routine)(XDR*, T*), T& value) {
  // Sized first with xdr_sizeof, then encoded in place and trimmed to the position reached. A
  // reply holding a single int, for example, takes 4 bytes.
  RpcReply reply;
  reply.results.resize(xdr_sizeof(reinterpret_cast<xdrproc_t>(routine), &value));
  XDR xdr;
  xdrmem_create(&xdr, reply.results.data(), static_cast<u_int>(reply.results.size()), XDR_ENCODE);
  if (routine(&xdr, &value) == 0) reply.status = RpcReply::Status::kSystemError;
  reply.results.resize(xdr_getpos(&xdr));
  xdr_destroy(&xdr);
  return reply;
}

RpcReply Garbage() { return {RpcReply::Status::kGarbageArguments, {}}; }

// Decodes the arguments, runs serve on them, and encodes what it answers.
template <typename Args, typename Serve>
RpcReply Handle(const RpcCall& call, bool_t (*decode)(XDR*, Args*), Serve serve) {
  // Lives until serve has returned, so views into the decoded strings and arrays hold throughout
  // the gateway call, and no copy is needed.
  Decoded<Args> args(decode, call.arguments);
  if (!args.ok()) return Garbage();
  return serve(args.value);
}

// Shared by the procedures whose answer is nothing but an error code; 0 goes out the same way.
RpcReply ErrorReply(int error) {
  Device_Error reply{error};
  return Encoded(xdr_Device_Error, reply);
}

Access AccessOf(const Device_GenericParms& p) { return {p.flags, p.io_timeout, p.lock_timeout}; }

// An empty string gives null, to go with the length of 0 beside it. The parameter is not const
// because the XDR structs hold plain char pointers, which is why callers keep their result in a
// non-const variable.
char* Bytes(std::string& s) { return s.empty() ? nullptr : s.data(); }

}  // namespace

// The details of a failed connect are dropped; only the descriptor goes back to the caller.
int InterruptChannels::ConnectTcp(const std::string& host, int port) {
  int error = 0;
  std::string reason;
  return gpib::ConnectTcpSocket(host, port, std::chrono::steady_clock::now() + kCallBackWait, error, reason);
}

// Closes the sockets that Destroy has not.
InterruptChannels::~InterruptChannels() {
  for (const auto& [connection, fd] : sockets_) close(fd);
}

int InterruptChannels::Create(const RpcCall& call, unsigned hostAddr, unsigned hostPort) {
  {
    // Held only for the lookup and not while connecting, so a slow host does not block the channel
    // calls of other connections.
    std::lock_guard<std::mutex> lock(mutex_);
    if (sockets_.count(call.connection) != 0) return VXI11_CHANNEL_ALREADY_ESTABLISHED;
  }
  // The channel may only lead back to the host the call came from. The peer's address is in
  // network order and hostAddr in host order, hence ntohl. Ports 1 to 65535 pass.
  if (hostAddr != ntohl(call.peer.sin_addr.s_addr) || hostPort == 0 || hostPort > 65535) return VXI11_PARAMETER_ERROR;
  in_addr address{};
  // Turned back to network order, as inet_ntop expects, to give the connector a dotted host
  // string.
  address.s_addr = htonl(hostAddr);
  char host[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, host, sizeof host);
  const int fd = connector_(host, static_cast<int>(hostPort));
  if (fd < 0) return VXI11_CHANNEL_NOT_ESTABLISHED;
  std::lock_guard<std::mutex> lock(mutex_);
  sockets_[call.connection] = fd;
  return VXI11_NO_ERROR;
}

// Closes the socket and forgets it, so the same connection can create a channel again afterwards.
int InterruptChannels::Destroy(int connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = sockets_.find(connection);
  if (it == sockets_.end()) return VXI11_CHANNEL_NOT_ESTABLISHED;
  close(it->second);
  sockets_.erase(it);
  return VXI11_NO_ERROR;
}

RpcReply ServeCoreCall(Vxi11Gateway& gateway, InterruptChannels& channels, int abortPort, const RpcCall& call) {
  // Ties the call to its connection, by which the gateway decides which links it may use, and to
  // the waiter that its waits sleep on.
  const Caller caller{call.connection, call.waiter};
  switch (call.procedure) {
    case create_link:
      return Handle(call, xdr_Create_LinkParms, [&](Create_LinkParms& a) {
        // A null name is replaced, because a string_view must not be built from a null pointer.
        const auto r = gateway.CreateLink(caller, a.device != nullptr ? a.device : "", a.lockDevice != 0,
                                           a.lock_timeout);
        // The abort port and the size limit are filled in even when r.error is set; lid is then 0.
        Create_LinkResp reply{r.error, r.lid, static_cast<u_short>(abortPort),
                              static_cast<u_int>(Vxi11Gateway::kMaxRecvSize)};
        return Encoded(xdr_Create_LinkResp, reply);
      });
    case device_write:
      return Handle(call, xdr_Device_WriteParms, [&](Device_WriteParms& a) {
        const auto r = gateway.Write(caller, a.lid, {a.flags, a.io_timeout, a.lock_timeout},
                                      std::string_view(a.data.data_val, a.data.data_len));
        Device_WriteResp reply{r.error, static_cast<u_int>(r.size)};
        return Encoded(xdr_Device_WriteResp, reply);
      });
    case device_read:
      return Handle(call, xdr_Device_ReadParms, [&](Device_ReadParms& a) {
        // The character counts only when the flag is set; without it termChar is ignored, whatever
        // its value.
        const std::optional<char> term =
            (a.flags & VXI11_FLAG_TERMCHRSET) != 0 ? std::optional(a.termChar) : std::nullopt;
        auto r = gateway.Read(caller, a.lid, {a.flags, a.io_timeout, a.lock_timeout}, a.requestSize, term);
        Device_ReadResp reply{r.error, r.reason, {static_cast<u_int>(r.data.size()), Bytes(r.data)}};
        return Encoded(xdr_Device_ReadResp, reply);
      });
    case device_readstb:
      return Handle(call, xdr_Device_GenericParms, [&](Device_GenericParms& a) {
        const auto r = gateway.ReadStatusByte(caller, a.lid, AccessOf(a));
        // The gateway's int is narrowed to the single byte of the reply.
        Device_ReadStbResp reply{r.error, static_cast<u_char>(r.stb)};
        return Encoded(xdr_Device_ReadStbResp, reply);
      });
    case device_trigger:
      return Handle(call, xdr_Device_GenericParms,
                    [&](Device_GenericParms& a) { return ErrorReply(gateway.Trigger(caller, a.lid, AccessOf(a))); });
    case device_clear:
      return Handle(call, xdr_Device_GenericParms,
                    [&](Device_GenericParms& a) { return ErrorReply(gateway.Clear(caller, a.lid, AccessOf(a))); });
    case device_remote:
      return Handle(call, xdr_Device_GenericParms,
                    [&](Device_GenericParms& a) { return ErrorReply(gateway.Remote(caller, a.lid, AccessOf(a))); });
    case device_local:
      return Handle(call, xdr_Device_GenericParms,
                    [&](Device_GenericParms& a) { return ErrorReply(gateway.Local(caller, a.lid, AccessOf(a))); });
    case device_lock:
      return Handle(call, xdr_Device_LockParms, [&](Device_LockParms& a) {
        return ErrorReply(gateway.Lock(caller, a.lid, a.flags, a.lock_timeout));
      });
    case device_unlock:
      // The argument is the link id itself, with no struct around it.
      return Handle(call, xdr_Device_Link, [&](Device_Link& lid) { return ErrorReply(gateway.Unlock(caller, lid)); });
    case device_enable_srq:
      return Handle(call, xdr_Device_EnableSrqParms, [&](Device_EnableSrqParms& a) {
        return ErrorReply(gateway.EnableSrq(caller, a.lid, a.enable != 0,
                                             std::string_view(a.handle.handle_val, a.handle.handle_len)));
      });
    case device_docmd:
      return Handle(call, xdr_Device_DocmdParms, [&](Device_DocmdParms& a) {
        // The lock and timeout fields are passed in the order of Access: flags, I/O timeout, lock
        // timeout.
        auto r = gateway.Docmd(caller, a.lid, {a.flags, a.io_timeout, a.lock_timeout}, a.cmd, a.network_order != 0,
                                a.datasize, std::string_view(a.data_in.data_in_val, a.data_in.data_in_len));
        Device_DocmdResp reply{r.error, {static_cast<u_int>(r.data.size()), Bytes(r.data)}};
        return Encoded(xdr_Device_DocmdResp, reply);
      });
    case destroy_link:
      return Handle(call, xdr_Device_Link,
                    [&](Device_Link& lid) { return ErrorReply(gateway.DestroyLink(caller, lid)); });
    case create_intr_chan:
      return Handle(call, xdr_Device_RemoteFunc, [&](Device_RemoteFunc& a) {
        // Only a TCP channel for the DEVICE_INTR program in its known version is accepted;
        // otherwise no connect is tried.
        const bool supported =
            a.progFamily == DEVICE_TCP && a.progNum == DEVICE_INTR && a.progVers == DEVICE_INTR_VERSION;
        return ErrorReply(supported ? channels.Create(call, a.hostAddr, a.hostPort)
                                    : VXI11_OPERATION_NOT_SUPPORTED);
      });
    case destroy_intr_chan:
      // Takes no arguments, so nothing is decoded; the connection alone identifies the channel.
      return ErrorReply(channels.Destroy(call.connection));
    default:
      return {RpcReply::Status::kProcedureUnavailable, {}};
  }
}

RpcReply ServeAbortCall(Vxi11Gateway& gateway, const RpcCall& call) {
  // The other procedures belong to the core channel. No Caller is built, since Abort goes by the
  // link id alone.
  if (call.procedure != device_abort) return {RpcReply::Status::kProcedureUnavailable, {}};
  return Handle(call, xdr_Device_Link, [&](Device_Link& lid) { return ErrorReply(gateway.Abort(lid)); });
}

}  // namespace quorlin::adapter
