#pragma once
// The ONC RPC client over a connected TCP socket that the core channel, the
// abort channel and the portmapper question use. A call ends by its wait
// as a whole: the request going out, then every record fragment of the
// reply. (The RPC library's own client gives each read of the socket the
// whole wait afresh, so a gateway that trickled its reply, or sent empty
// fragments without end, held a call for as long as it went on.) Requests
// go out with send(MSG_NOSIGNAL): a gateway that has gone is a failed call,
// never SIGPIPE.

#include <chrono>
#include <cstddef>
#include <optional>

struct __rpc_client;

namespace quorlin::gpib::vxi11 {

// A reply record may hold at most this: a device_read answer to the largest
// request, with room to spare. A longer one is refused (RPC_CANTRECV,
// EMSGSIZE) rather than buffered.
constexpr std::size_t kMaxReplyRecord = 4u << 20;

// A client for program/version over connected TCP socket fd, which it then
// owns. Null, with fd closed and errno in error, when that fails.
__rpc_client* RpcClientOnSocket(int fd, unsigned long program, unsigned long version, int& error);

// The wait each following call has as a whole; nullopt: a month.
void SetRpcWait(__rpc_client* client, std::optional<std::chrono::milliseconds> wait);

// errno for a failed call's clnt_stat: ETIMEDOUT, the socket's error for a
// connection that failed (ECONNRESET when it just closed), else EPROTO.
int CallErrno(__rpc_client* client, int status);

}  // namespace quorlin::gpib::vxi11
