/*
 * Carries GPIB-style device calls to a network gateway over VXI-11 RPC, with all devices sharing
 * one TCP connection. ibdev connects on first need, creates a link on the gateway and files it
 * under a new descriptor, and reads, writes and closes then go through that link. Each link
 * remembers the number of the connection it was made on, so a link from a lost connection is
 * refused even after a later ibdev has connected again. A timeout or broken stream drops the
 * connection for every device, while an error the gateway itself answers leaves it up. Results end
 * in the reported status, with a readable text in cause_.
 */
#include "gpib/vxi11_bus.h"

#include <rpc/rpc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gpib/bus_arguments.h"
#include "gpib/timeout.h"
#include "gpib/vxi11_portmapper.h"
#include "gpib/vxi11_replies.h"
#include "vxi11_rpc.h"

namespace quorlin::gpib {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kBoard = 0;
// What a gateway may take longer than the I/O timeout to answer a call.
constexpr milliseconds kReplyGrace{1000};
// TNONE: the longest timeout the 32-bit field holds as a positive number.
constexpr unsigned kForeverMs = 0x7FFFFFFF;
// VXI-11's least maxRecvSize, for a gateway that names none.
constexpr std::size_t kLeastRecvSize = 1024;

// Rounds up to whole milliseconds, the unit of the protocol's timeout fields: 300 us becomes 1 ms,
// not 0, and 1500 us becomes 2 ms. Nullopt means no limit, and the helpers below pass that on.
std::optional<milliseconds> TimeoutOf(const DeviceSettings& d) {
  const auto duration = TimeoutDuration(d.timeoutCode);
  if (!duration) return std::nullopt;
  return std::max(milliseconds(1), std::chrono::ceil<milliseconds>(*duration));
}

// The value for a request's timeout fields. No limit, or more than the field can hold, becomes
// kForeverMs.
unsigned TimeoutMs(const DeviceSettings& d) {
  const auto t = TimeoutOf(d);
  return t ? static_cast<unsigned>(std::min<long long>(t->count(), kForeverMs)) : kForeverMs;
}

// The wait for the whole RPC call is longer than the timeout the gateway is given: with a 3 s
// timeout the gateway has 4 s to answer. Its own timeout error can then arrive as a normal reply.
// Without the grace the client would give up first, and that costs the whole connection.
std::optional<milliseconds> ReplyWait(const DeviceSettings& d) {
  const auto t = TimeoutOf(d);
  if (!t) return std::nullopt;
  return *t + kReplyGrace;
}

// A fixed point in time, so a caller takes it once before its loop. Taken inside the loop it would
// move on with each round and never pass.
std::optional<SteadyTime> DeadlineOf(const DeviceSettings& d) {
  const auto t = TimeoutOf(d);
  if (!t) return std::nullopt;
  return Clock::now() + *t;
}

// Without a deadline this is false for ever, so a loop that relies on it runs until data or an
// error comes.
bool Passed(std::optional<SteadyTime> deadline) { return deadline && Clock::now() >= *deadline; }

std::string Endpoint(const std::string& host, int port) { return host + ":" + std::to_string(port); }

// Returns a connected socket, or -1 with error and cause filled in. A configured port skips the
// portmapper; otherwise the port question and the connection share the one deadline, so the
// lookup's time is taken off the connect's.
int ConnectToCoreChannel(const std::string& host, std::optional<int> port, std::optional<SteadyTime> deadline,
                         int& error, std::string& cause) {
  int p = 0;
  if (port) {
    p = *port;
  } else {
    p = vxi11::CorePortFromPortmapper(host, deadline, error);
    if (p < 0) {
      cause = Endpoint(host, vxi11::kPortmapperPort) + " (portmapper): " + std::strerror(error) +
              "; give the core channel's port with port=N";
      return -1;
    }
    // Port 0 means the portmapper did answer but has no such program registered. No system call
    // failed here, so an errno is chosen for the caller.
    if (p == 0) {
      error = ECONNREFUSED;
      cause = "the portmapper on " + host + " names no VXI-11 core channel; give its port with port=N";
      return -1;
    }
  }
  const int fd = ConnectTcpSocket(host, p, deadline, error);
  if (fd < 0) cause = Endpoint(host, p) + ": " + std::strerror(error);
  return fd;
}

// Frees what the decoder allocated inside the reply, such as the data of a read, not the reply
// struct itself, which lives on the caller's stack.
void FreeReply(xdrproc_t decoder, void* reply) { xdr_free(decoder, static_cast<char*>(reply)); }

}  // namespace

// Reads the host and its options. In "device=gpib0,16,port=1024" the item "16" has no value and
// follows device=, so it is joined back to give "gpib0,16"; port has a value, which ends the name.
// Nullopt comes with error set.
std::optional<Vxi11Config> Vxi11Bus::Parse(std::string_view rest, std::string& error) {
  const BusArguments args = SplitBusArguments(rest);
  Vxi11Config c;
  std::string_view host = args.positional;
  // An IPv6 address may be written in brackets, so "[::1]" becomes "::1". "[]" becomes empty and
  // is refused below.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  c.host = std::string(host);
  if (c.host.empty()) {
    error = "vxi11: the host is missing; usage: " + std::string(kUsage);
    return std::nullopt;
  }
  bool inDevice = false;  // items without '=' right after device= continue its name
  for (const auto& [key, value] : args.options) {
    if (inDevice && value.empty()) {
      *c.device += "," + key;
      continue;
    }
    inDevice = false;
    if (key == "device") {
      if (value.empty()) {
        error = "vxi11: device= needs a name, e.g. device=gpib0,16";
        return std::nullopt;
      }
      c.device = value;
      inDevice = true;
    } else if (key == "port") {
      int port = 0;
      if (!ParseWholeNumber(value, port) || port < 1 || port > 65535) {
        error = "vxi11: port \"" + value + "\" is not a number from 1 to 65535";
        return std::nullopt;
      }
      c.port = port;
    } else {
      error = "vxi11: unknown option \"" + key + "\"; usage: " + std::string(kUsage);
      return std::nullopt;
    }
  }
  return c;
}

std::unique_ptr<Bus> Vxi11Bus::FromArguments(std::string_view rest, std::string& error) {
  auto c = Parse(rest, error);
  if (!c) return nullptr;
  return std::make_unique<Vxi11Bus>(std::move(*c));
}

// The lambda holds its own copies of host and port. They are taken from config_, because the
// parameter has already been moved from.
Vxi11Bus::Vxi11Bus(Vxi11Config config) : config_(std::move(config)) {
  connect_ = [host = config_.host, port = config_.port](std::optional<SteadyTime> deadline, int& error,
                                                         std::string& cause) {
    return ConnectToCoreChannel(host, port, deadline, error, cause);
  };
}

// Takes the way to connect from the caller. The connector must return a connected stream socket,
// which the RPC client then owns, or a negative number with error and cause set.
Vxi11Bus::Vxi11Bus(Vxi11Config config, Connector connect)
    : config_(std::move(config)), connect_(std::move(connect)) {}

// Destroys the links that belong to the live connection, each with the short grace as its wait,
// then closes it. Links of an earlier connection are skipped: their ids mean nothing on this one.
// Replies are ignored.
Vxi11Bus::~Vxi11Bus() {
  for (auto& [ud, link] : links_) {
    if (client_ == nullptr || link.connection != connection_) continue;
    vxi11::SetRpcWait(client_, kReplyGrace);
    Device_Error reply{};
    Device_Link lid = link.lid;
    destroy_link_1(&lid, &reply, client_);
  }
  Disconnect();
}

// A configured name is used for every device, whatever its address. Otherwise it is built from the
// address: pad 16 with sad 0 gives "gpib0,16", and with sad 0x61 gives "gpib0,16,1", since
// secondary addresses are held with 0x60 added.
std::string Vxi11Bus::DeviceName(const Device& d) const {
  if (config_.device) return *config_.device;
  std::string name = "gpib0," + std::to_string(d.pad);
  if (d.sad != 0) name += "," + std::to_string(d.sad - 0x60);
  return name;
}

// Does nothing while a connection is up. A new one is bounded by the timeout of the device being
// opened.
bool Vxi11Bus::Connect(const Device& d, int& error) {
  if (client_ != nullptr) return true;
  const int fd = connect_(DeadlineOf(d), error, cause_);
  if (fd < 0) return false;
  // The client owns the socket from here and closes it even when creation fails, so fd must not be
  // closed here.
  client_ = vxi11::RpcClientOnSocket(fd, DEVICE_CORE, DEVICE_CORE_VERSION, error);
  if (client_ == nullptr) {
    cause_ = config_.host + ": no RPC client on the connection: " + std::strerror(error);
    return false;
  }
  // The new number makes every link of an earlier connection stale, which is what Usable, ibonl
  // and the destructor compare.
  ++connection_;
  lostError_ = 0;
  return true;
}

// Also closes the socket, which the client owns. Links stay in links_ but count as dead, and
// calling it twice does no harm.
void Vxi11Bus::Disconnect() {
  if (client_ != nullptr) clnt_destroy(client_);
  client_ = nullptr;
}

int Vxi11Bus::Fail(const BusStatus& status, std::string cause) {
  cause_ = std::move(cause);
  return Report(status.ibsta, status.iberr, status.ibcntl);
}

// Turns a failed RPC into a status. The errno is fetched first because Disconnect destroys the
// client it is read from. On a timeout ibcntl carries the bytes moved so far; on the other
// failures it carries the errno. Failures other than a timeout or a broken send or receive leave
// the connection up.
int Vxi11Bus::CallFailed(int rpcStatus, long moved) {
  const int error = vxi11::CallErrno(client_, rpcStatus);
  if (rpcStatus == RPC_TIMEDOUT) {
    // Its answer may still come, into a stream the RPC library cannot
    // resynchronise: the connection is given up.
    Disconnect();
    lostError_ = ETIMEDOUT;
    return Fail({ERR | TIMO, EABO, moved}, "the gateway " + config_.host + " did not answer in time");
  }
  if (rpcStatus == RPC_CANTSEND || rpcStatus == RPC_CANTRECV) {
    Disconnect();
    lostError_ = error;
    return Fail({ERR, EDVR, error}, "the connection to the gateway " + config_.host + " was lost: " + std::strerror(error));
  }
  return Fail({ERR, EDVR, error}, "the gateway " + config_.host + " answered: " +
                                      clnt_sperrno(static_cast<enum clnt_stat>(rpcStatus)));
}

// For a call that was answered, but with a VXI-11 error code. The stream is still in step, so the
// connection stays.
int Vxi11Bus::GatewayError(int code, long moved, std::string_view call) {
  return Fail(vxi11::StatusOfError(code, moved), "the gateway " + config_.host + " answered " + std::string(call) + ": " +
                                                     vxi11::ErrorText(code));
}

// Finds a descriptor whose link can still be used. On null the status has already been reported,
// so callers just return it.
Vxi11Bus::Device* Vxi11Bus::Usable(int ud, Link*& link) {
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) {
    Report(ERR, EDVR, EBADF);
    return nullptr;
  }
  link = &links_[ud];
  if (client_ == nullptr || link->connection != connection_) {
    // lostError_ tells why the connection went. If another ibdev has reconnected since, it was
    // reset to 0 and ENOTCONN is reported instead.
    Fail({ERR, EDVR, lostError_ != 0 ? lostError_ : ENOTCONN},
         "the connection to the gateway " + config_.host + " is gone; open the device again");
    return nullptr;
  }
  return d;
}

// Returns a descriptor, or -1 with the reason in the status. The descriptor is opened only after
// the gateway has granted the link, so a failure leaves none behind.
int Vxi11Bus::ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) {
  if (!ValidDeviceArguments(board, pad, sad, tmo)) {
    Report(ERR, EARG, 0);
    return -1;
  }
  const Device d = Device::FromOpen(pad, sad, tmo, send_eoi, eosmode);
  int error = 0;
  if (!Connect(d, error)) {
    Report(ERR, EDVR, error);
    return -1;
  }
  // The request only points at this string's characters, so it must live until create_link_1
  // returns.
  std::string name = DeviceName(d);
  Create_LinkParms request{};
  request.lock_timeout = TimeoutMs(d);
  request.device = name.data();
  Create_LinkResp reply{};
  vxi11::SetRpcWait(client_, ReplyWait(d));
  const enum clnt_stat rpc = create_link_1(&request, &reply, client_);
  if (rpc != RPC_SUCCESS) {
    CallFailed(rpc, 0);
    return -1;
  }
  if (reply.error != VXI11_NO_ERROR) {
    GatewayError(reply.error, 0, "create_link \"" + name + "\"");
    return -1;
  }
  const int ud = descriptors_.Open(d);
  // The largest piece ibwrt may send at once: the gateway's limit, or 1024 if it names 0, and
  // never above kMaxRequest.
  const std::size_t maxWrite = reply.maxRecvSize == 0 ? kLeastRecvSize : reply.maxRecvSize;
  links_[ud] = {reply.lid, std::min(maxWrite, vxi11::kMaxRequest), connection_};
  cause_.clear();
  Report(CMPL, 0, 0);
  return ud;
}

// Changes only the local settings; the next read or write sends them along. The address is refused
// because the link was made for it at ibdev.
int Vxi11Bus::ibconfig(int ud, int option, int value) {
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) return Report(ERR, EDVR, EBADF);
  if (option == IbcPAD || option == IbcSAD) return Report(ERR, ECAP, 0);
  if (!d->Configure(option, value)) return Report(ERR, EARG, 0);
  return Report(CMPL, 0, 0);
}

// Sends the data in pieces of at most maxWrite and repeats whatever the gateway did not take. With
// 2500 bytes and a limit of 1024 the pieces are 1024, 1024 and 452. A count of 0 completes without
// a call.
int Vxi11Bus::ibwrt(int ud, const void* data, long count) {
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) return Report(ERR, EDVR, EBADF);
  if (count < 0 || (data == nullptr && count > 0)) return Report(ERR, EARG, 0);
  Link* link = nullptr;
  if (Usable(ud, link) == nullptr) return status().ibsta;
  const char* const bytes = static_cast<const char*>(data);
  const std::size_t total = static_cast<std::size_t>(count);
  // With eosWrite, data ending in the EOS character gets END even if sendEoi is off. Only the very
  // last byte is looked at.
  const bool eoiOnEos = d->eosWrite && total > 0 && static_cast<unsigned char>(bytes[total - 1]) == d->eosChar;
  const auto deadline = DeadlineOf(*d);
  std::size_t sent = 0;
  while (sent < total) {
    const std::size_t piece = std::min(total - sent, link->maxWrite);
    const bool last = sent + piece == total;
    Device_WriteParms request{};
    request.lid = link->lid;
    request.io_timeout = request.lock_timeout = TimeoutMs(*d);
    // END goes only with the piece that reaches the end of the data; on an earlier one the
    // instrument would take the message as finished.
    request.flags = VXI11_FLAG_WAITLOCK | (last && (d->sendEoi || eoiOnEos) ? VXI11_FLAG_END : 0);
    request.data.data_len = static_cast<u_int>(piece);
    request.data.data_val = const_cast<char*>(bytes + sent);
    Device_WriteResp reply{};
    vxi11::SetRpcWait(client_, ReplyWait(*d));
    const enum clnt_stat rpc = device_write_1(&request, &reply, client_);
    if (rpc != RPC_SUCCESS) return CallFailed(rpc, static_cast<long>(sent));
    // More than was sent would push sent past total, and the unsigned total - sent would wrap.
    if (reply.size > piece)
      return Fail({ERR, EDVR, EPROTO}, "the gateway " + config_.host + " claims to have taken more bytes than were sent");
    // Counted before the error is looked at, so the bytes taken by a failing call show in ibcntl.
    sent += reply.size;
    if (reply.error != VXI11_NO_ERROR) return GatewayError(reply.error, static_cast<long>(sent), "device_write");
    // The deadline matters only when a round moved nothing; a slow transfer that still advances
    // goes on past it.
    if (reply.size == 0 && Passed(deadline))
      return Fail({ERR | TIMO, EABO, static_cast<long>(sent)}, "the gateway " + config_.host + " took no bytes in time");
  }
  cause_.clear();
  return Report(CMPL, 0, count);
}

// Asks for pieces until the assembler says the read is over, by returning an outcome. An empty
// outcome means another round.
int Vxi11Bus::ibrd(int ud, void* buffer, long count) {
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) return Report(ERR, EDVR, EBADF);
  if (count < 0 || (buffer == nullptr && count > 0)) return Report(ERR, EARG, 0);
  Link* link = nullptr;
  if (Usable(ud, link) == nullptr) return status().ibsta;
  if (count == 0) return Report(CMPL, 0, 0);
  const std::optional<char> term = d->eosRead ? std::optional(static_cast<char>(d->eosChar)) : std::nullopt;
  vxi11::ReadAssembler read(static_cast<char*>(buffer), static_cast<std::size_t>(count), term);
  const auto deadline = DeadlineOf(*d);
  for (;;) {
    Device_ReadParms request{};
    request.lid = link->lid;
    request.requestSize = static_cast<u_int>(read.NextRequest());
    request.io_timeout = request.lock_timeout = TimeoutMs(*d);
    request.flags = VXI11_FLAG_WAITLOCK | (term ? VXI11_FLAG_TERMCHRSET : 0);
    request.termChar = term.value_or(0);
    Device_ReadResp reply{};
    vxi11::SetRpcWait(client_, ReplyWait(*d));
    const std::size_t before = read.received();
    const enum clnt_stat rpc = device_read_1(&request, &reply, client_);
    if (rpc != RPC_SUCCESS) return CallFailed(rpc, static_cast<long>(before));
    // Take must run before FreeReply, which releases the bytes data_val points to.
    const auto outcome = read.Take(reply.error, reply.reason, reply.data.data_val, reply.data.data_len);
    const int error = reply.error;
    FreeReply(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), &reply);
    if (outcome) {
      // An outcome with ERR has two sources: the gateway's error code, or, without one, a reply
      // larger than the request.
      if (!(outcome->ibsta & ERR)) {
        cause_.clear();
      } else if (error != VXI11_NO_ERROR) {
        cause_ = "the gateway " + config_.host + " answered device_read: " + vxi11::ErrorText(error);
      } else {
        cause_ = "the gateway " + config_.host + " sent more bytes than were asked for";
      }
      return Report(outcome->ibsta, outcome->iberr, outcome->ibcntl);
    }
    if (read.received() == before && Passed(deadline))
      return Fail({ERR | TIMO, EABO, static_cast<long>(before)}, "the gateway " + config_.host + " sent nothing in time");
  }
}

// The board has no link, so for it there is nothing to send.
int Vxi11Bus::ibloc(int ud) {
  if (ud == kBoard) return Report(CMPL, 0, 0);
  Link* link = nullptr;
  Device* d = Usable(ud, link);
  if (d == nullptr) return status().ibsta;
  Device_GenericParms request{link->lid, VXI11_FLAG_WAITLOCK, TimeoutMs(*d), TimeoutMs(*d)};
  Device_Error reply{};
  vxi11::SetRpcWait(client_, ReplyWait(*d));
  const enum clnt_stat rpc = device_local_1(&request, &reply, client_);
  if (rpc != RPC_SUCCESS) return CallFailed(rpc, 0);
  if (reply.error != VXI11_NO_ERROR) return GatewayError(reply.error, 0, "device_local");
  cause_.clear();
  return Report(CMPL, 0, 0);
}

// Closes a descriptor when online is 0; any other value changes nothing. The descriptor is gone
// afterwards whatever the gateway answers.
int Vxi11Bus::ibonl(int ud, int online) {
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) return Report(ERR, EDVR, EBADF);
  if (online != 0) return Report(CMPL, 0, 0);
  // Copies, because Close and erase remove the originals while the id and the timeout are still
  // needed for destroy_link.
  const Link link = links_[ud];
  const Device settings = *d;
  descriptors_.Close(ud);
  links_.erase(ud);
  if (client_ == nullptr || link.connection != connection_) return Report(CMPL, 0, 0);
  Device_Link lid = link.lid;
  Device_Error reply{};
  vxi11::SetRpcWait(client_, ReplyWait(settings));
  const enum clnt_stat rpc = destroy_link_1(&lid, &reply, client_);
  // This link is already erased, so only the others on the same connection count. When none is
  // left the connection is closed, and the next ibdev makes a new one.
  const bool linksLeft = std::any_of(links_.begin(), links_.end(),
                                     [this](const auto& entry) { return entry.second.connection == connection_; });
  if (rpc != RPC_SUCCESS) return CallFailed(rpc, 0);
  if (!linksLeft) Disconnect();
  if (reply.error != VXI11_NO_ERROR) return GatewayError(reply.error, 0, "destroy_link");
  cause_.clear();
  return Report(CMPL, 0, 0);
}

}  // namespace quorlin::gpib
