/*
 * Carries bus calls to a gateway as RPCs over one TCP connection, with one gateway link per open
 * descriptor. The connection is made when a link first needs it, and each new one gets a number
 * that its links remember; a link with another number is dead, and its device must be opened
 * again. Write and Read fix a deadline, then loop over RPCs that each get the time left, and run
 * them through Call so that a stop can abort them. Failures end in a status with a cause, and
 * those that leave the RPC stream unusable also drop the connection.
 */
#include "gpib/vxi11/vxi11_bus.h"

#include <rpc/rpc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gpib/bus_arguments.h"
#include "gpib/system_text.h"
#include "gpib/timeout.h"
#include "gpib/vxi11/vxi11_portmapper.h"
#include "gpib/vxi11/vxi11_rpc_client.h"
#include "gpib/vxi11/vxi11_replies.h"
#include "vxi11_rpc.h"

namespace quorlin::gpib {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a gateway may take longer than the I/O timeout to answer a call: it
// answers its own timeout then, and a call cut short costs the connection
// (the RPC stream cannot be picked up mid-record), so its answer is awaited
// a while past the timeout before the call is given up.
constexpr milliseconds kReplyGrace{1000};
// TNONE: the longest timeout the 32-bit field holds as a positive number.
constexpr unsigned kForeverMs = 0x7FFFFFFF;
// VXI-11's least maxRecvSize, for a gateway that names none.
constexpr std::size_t kLeastRecvSize = 1024;

// Rounds up to the protocol's whole milliseconds, so 10 us becomes 1 ms and not 0. nullopt means
// no limit, which TimeoutMs turns into kForeverMs.
std::optional<milliseconds> TimeoutOf(const DeviceSettings& d) {
  const auto duration = d.Timeout();
  if (!duration) return std::nullopt;
  return std::max(milliseconds(1), std::chrono::ceil<milliseconds>(*duration));
}

unsigned TimeoutMs(std::optional<milliseconds> t) {
  return t ? static_cast<unsigned>(std::min<long long>(t->count(), kForeverMs)) : kForeverMs;
}

unsigned TimeoutMs(const DeviceSettings& d) { return TimeoutMs(TimeoutOf(d)); }

// With a timeout of 30 s the RPC library waits 31 s, so the gateway's own timeout answer arrives
// before the call is given up.
std::optional<milliseconds> ReplyWait(const DeviceSettings& d) {
  const auto t = TimeoutOf(d);
  if (!t) return std::nullopt;
  return *t + kReplyGrace;
}

std::optional<SteadyTime> DeadlineOf(const DeviceSettings& d) {
  const auto t = TimeoutOf(d);
  if (!t) return std::nullopt;
  return Clock::now() + *t;
}

bool Passed(std::optional<SteadyTime> deadline) { return deadline && Clock::now() >= *deadline; }

// What is left until the deadline, in whole milliseconds (0 once it passed); nullopt without one.
std::optional<milliseconds> Left(std::optional<SteadyTime> deadline) {
  // Rounding up keeps 0 for a deadline that has passed: 0.4 ms left gives 1 ms, and callers take 0
  // as expired.
  if (!deadline) return std::nullopt;
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(*deadline - Clock::now()));
}

std::string Endpoint(const std::string& host, int port) { return host + ":" + std::to_string(port); }

// Returns a connected descriptor, or -1 with both error and cause set. A given port skips the
// portmapper; otherwise a negative answer means the query failed, and 0 that it names no core
// channel.
int ConnectToCoreChannel(const std::string& host, std::optional<int> port, std::optional<SteadyTime> deadline,
                         int& error, std::string& cause) {
  int p = 0;
  if (port) {
    p = *port;
  } else {
    p = vxi11::CorePortFromPortmapper(host, deadline, error);
    if (p < 0) {
      cause = Endpoint(host, vxi11::kPortmapperPort) + " (portmapper): " + SystemErrorText(error) +
              "; give the core channel's port with port=N";
      return -1;
    }
    if (p == 0) {
      error = ECONNREFUSED;
      cause = "the portmapper on " + host + " names no VXI-11 core channel; give its port with port=N";
      return -1;
    }
  }
  std::string reason;
  const int fd = ConnectTcpSocket(host, p, deadline, error, reason);
  // reason is filled only when the name could not be resolved; a refused or timed-out connection
  // is worded from error.
  if (fd < 0) cause = Endpoint(host, p) + ": " + (reason.empty() ? SystemErrorText(error) : reason);
  return fd;
}

constexpr const char* kStoppedCause = "stopped on request";

// Releases what the XDR decoder allocated inside a reply, not the reply struct itself, which lives
// on the caller's stack.
void FreeReply(xdrproc_t decoder, void* reply) { xdr_free(decoder, static_cast<char*>(reply)); }

}  // namespace

Result<Vxi11Config> Vxi11Bus::Parse(std::string_view rest) {
  const BusArguments args = SplitBusArguments(rest);
  Vxi11Config c;
  std::string_view host = args.positional;
  // Brackets mark an IPv6 address in writing; the resolver wants it without them.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  c.host = std::string(host);
  if (c.host.empty()) {
    return Failure{"vxi11: the host is missing; usage: " + std::string(kUsage)};
  }
  // One colon is a port after a name or IPv4 address, not an IPv6 address.
  if (const std::size_t colon = c.host.find(':');
      colon != std::string::npos && c.host.find(':', colon + 1) == std::string::npos) {
    return Failure{"vxi11: \"" + c.host + "\": give the port as port=" + c.host.substr(colon + 1) + "; usage: " +
            std::string(kUsage)};
  }
  // For device=gpib0,16 the bare item 16 is joined back on, giving "gpib0,16". An option with a
  // value ends the name, and a bare item after that is refused as unknown.
  bool inDevice = false;  // items without '=' right after device= continue its name
  for (const auto& [key, value] : args.options) {
    // "port=" with its number left out is still the option, not part of the name.
    if (inDevice && value.empty() && key != "port" && key != "device") {
      *c.device += "," + key;
      continue;
    }
    inDevice = false;
    if (key == "device") {
      if (value.empty()) {
        return Failure{"vxi11: device= needs a name, e.g. device=gpib0,16"};
      }
      c.device = value;
      inDevice = true;
    } else if (key == "port") {
      int port = 0;
      if (!ParseWholeNumber(value, port) || port < 1 || port > 65535) {
        return Failure{"vxi11: port \"" + value + "\" is not a number from 1 to 65535"};
      }
      c.port = port;
    } else {
      return Failure{"vxi11: unknown option \"" + key + "\"; usage: " + std::string(kUsage)};
    }
  }
  return c;
}

Result<std::unique_ptr<Bus>> Vxi11Bus::FromArguments(std::string_view rest) {
  Result<Vxi11Config> c = Parse(rest);
  if (!c) return c.failure();
  return std::unique_ptr<Bus>(std::make_unique<Vxi11Bus>(std::move(*c)));
}

Vxi11Bus::Vxi11Bus(Vxi11Config config) : config_(std::move(config)) {
  // Captures copies of host and port, so the connector does not depend on config_ or on this
  // object's address.
  connect_ = [host = config_.host, port = config_.port](std::optional<SteadyTime> deadline, int& error,
                                                         std::string& cause) {
    return ConnectToCoreChannel(host, port, deadline, error, cause);
  };
}

// The connector must return a connected descriptor, or a negative number with error and cause
// filled in, since Connect passes these on as they are.
Vxi11Bus::Vxi11Bus(Vxi11Config config, Connector connect)
    : config_(std::move(config)), connect_(std::move(connect)) {}

bool Vxi11Bus::WakeOnStop(const StopSignal* stop) {
  // The watcher keeps a reference to the stop it was made with, so it has to go before another
  // stop takes its place. Call makes a new one when needed.
  if (stop != stop_) watcher_.reset();
  stop_ = stop;
  return true;
}

bool Vxi11Bus::StopRequested() const { return stop_ != nullptr && stop_->requested(); }

// EABO without TIMO is what sets a stop apart from a timeout.
int Vxi11Bus::Stopped(long moved) { return Fail({ERR, EABO, moved}, kStoppedCause); }

// Runs one RPC between the watcher's Begin and End. stopped says only that an abort was sent: the
// call may have finished by itself just before, so callers also check the reply for VXI11_ABORT.
template <typename Rpc>
int Vxi11Bus::Call(const Link& link, bool& stopped, Rpc&& rpc) {
  stopped = false;
  // A call that begins after the stop (the go-to-local) is let through whole.
  if (stop_ == nullptr || stop_->waitFd() < 0 || stop_->requested()) return rpc();
  if (!watcher_) watcher_ = std::make_unique<vxi11::AbortWatcher>(config_.host, *stop_);
  watcher_->Begin(link.lid, link.abortPort);
  const int status = rpc();
  stopped = watcher_->End();
  return status;
}

Vxi11Bus::~Vxi11Bus() {
  watcher_.reset();
  for (auto& [ud, link] : links_) {
    // A link from an earlier connection has an id that means nothing on this one, or may even
    // belong to another link.
    if (client_ == nullptr || link.connection != connection_) continue;
    // Uses the short grace and not a device's timeout, so a device without a limit cannot hold up
    // destruction.
    vxi11::SetRpcWait(client_, kReplyGrace);
    Device_Error reply{};
    Device_Link lid = link.lid;
    // A gateway that does not answer one will not answer the rest.
    if (destroy_link_1(&lid, &reply, client_) != RPC_SUCCESS) break;
  }
  Disconnect();
}

std::string Vxi11Bus::DeviceName(const Device& d) const {
  if (config_.device) return *config_.device;
  // Primary address 16 alone gives "gpib0,16"; with secondary address 0x61 it gives "gpib0,16,1",
  // as NI-488.2 counts secondary addresses from 0x60.
  std::string name = "gpib0," + std::to_string(d.pad);
  if (d.sad != 0) name += "," + std::to_string(d.sad - 0x60);
  return name;
}

bool Vxi11Bus::Connect(const Device& d, int& error, std::string& cause) {
  if (client_ != nullptr) return true;
  const int fd = connect_(DeadlineOf(d), error, cause);
  if (fd < 0) return false;
  client_ = vxi11::RpcClientOnSocket(fd, DEVICE_CORE, DEVICE_CORE_VERSION, error);
  if (client_ == nullptr) {
    cause = config_.host + ": no RPC client on the connection: " + SystemErrorText(error);
    return false;
  }
  // The new number marks every older link as dead, even if the gateway hands out the same link ids
  // again.
  ++connection_;
  lostError_ = 0;
  return true;
}

// Leaves links_ alone: LinkOf and Closing recognise the dead entries by the missing client or the
// old connection number.
void Vxi11Bus::Disconnect() {
  if (client_ != nullptr) clnt_destroy(client_);
  client_ = nullptr;
}

int Vxi11Bus::Fail(const BusStatus& status, std::string cause) {
  return SetStatus(status.ibsta, status.iberr, status.ibcntl, std::move(cause));
}

int Vxi11Bus::Done(long count) { return SetStatus(CMPL, 0, count); }

int Vxi11Bus::CallFailed(int rpcStatus, long moved) {
  // Has to come before Disconnect, which destroys the client that holds the error.
  const int error = vxi11::CallErrno(client_, rpcStatus);
  if (rpcStatus == RPC_TIMEDOUT) {
    // Its answer may still come, into a stream the RPC library cannot
    // resynchronise: the connection is given up.
    Disconnect();
    lostError_ = ETIMEDOUT;
    return Fail({ERR | TIMO, EABO, moved}, "the gateway " + config_.host + " did not answer in time");
  }
  // For EDVR the count field carries the system error, so the bytes already moved are not reported
  // here.
  if (rpcStatus == RPC_CANTSEND || rpcStatus == RPC_CANTRECV) {
    Disconnect();
    lostError_ = error;
    return Fail({ERR, EDVR, error}, "the connection to the gateway " + config_.host + " was lost: " + SystemErrorText(error));
  }
  // The remaining RPC statuses keep the connection and its links.
  return Fail({ERR, EDVR, error}, "the gateway " + config_.host + " answered: " +
                                      clnt_sperrno(static_cast<enum clnt_stat>(rpcStatus)));
}

int Vxi11Bus::GatewayError(int code, long moved, std::string_view call) {
  return Fail(vxi11::StatusOfError(code, moved), "the gateway " + config_.host + " answered " + std::string(call) + ": " +
                                                     vxi11::ErrorText(code));
}

bool Vxi11Bus::MakeLink(const Device& d, Link& link) {
  int error = 0;
  std::string cause;
  if (!Connect(d, error, cause)) {
    SetStatus(ERR, EDVR, error, std::move(cause));
    return false;
  }
  std::string name = DeviceName(d);
  Create_LinkParms request{};
  request.lock_timeout = TimeoutMs(d);
  request.device = name.data();
  Create_LinkResp reply{};
  vxi11::SetRpcWait(client_, ReplyWait(d));
  const enum clnt_stat rpc = create_link_1(&request, &reply, client_);
  if (rpc != RPC_SUCCESS) {
    CallFailed(rpc, 0);
    return false;
  }
  // RPC success means only that the gateway answered; its verdict on the request is in the reply.
  if (reply.error != VXI11_NO_ERROR) {
    GatewayError(reply.error, 0, "create_link \"" + name + "\"");
    return false;
  }
  // Limits later pieces to what both sides accept. A gateway that reports 0 counts as one that
  // takes 1024 bytes.
  const std::size_t maxWrite = reply.maxRecvSize == 0 ? kLeastRecvSize : reply.maxRecvSize;
  link = {reply.lid, std::min(maxWrite, vxi11::kMaxRequest), connection_, d.pad, d.sad, reply.abortPort};
  return true;
}

bool Vxi11Bus::Opening(int ud, const Device& device) {
  Link link;
  // The entry is made only after the link exists, so a failed opening leaves none behind.
  if (!MakeLink(device, link)) return false;
  links_[ud] = link;
  return true;
}

// Returns the link to use for a call, or null with the status already set, so callers just return
// that status.
Vxi11Bus::Link* Vxi11Bus::LinkOf(int ud, const Device& d) {
  Link& link = links_[ud];
  if (client_ == nullptr || link.connection != connection_) {
    Fail({ERR, EDVR, lostError_ != 0 ? lostError_ : ENOTCONN},
         "the connection to the gateway " + config_.host + " is gone; open the device again");
    return nullptr;
  }
  // A link is bound to the address it was created for, so an address changed since then needs a
  // new link. With a configured device name the address plays no part.
  if (!config_.device && (link.pad != d.pad || link.sad != d.sad)) {
    Link fresh;
    // Made before the old link is given up, so a failure here leaves the entry as it was.
    if (!MakeLink(d, fresh)) return nullptr;
    Device_Link old = link.lid;
    Device_Error reply{};
    destroy_link_1(&old, &reply, client_);
    link = fresh;
  }
  return &link;
}

int Vxi11Bus::Write(int ud, Device& d, std::string_view bytes) {
  Link* link = LinkOf(ud, d);
  if (link == nullptr) return status().ibsta;
  // Judged by the message's last byte alone, because only its last piece can carry END.
  const bool eoiOnEos = d.eosWrite && !bytes.empty() && static_cast<unsigned char>(bytes.back()) == d.eosChar;
  const auto deadline = DeadlineOf(d);
  std::size_t sent = 0;
  // An empty write sends nothing and ends as done with count 0.
  while (sent < bytes.size()) {
    // Needed before each piece: Call lets an RPC run unwatched once a stop is pending, so without
    // this test the remaining pieces would still go out.
    if (StopRequested()) return Stopped(static_cast<long>(sent));
    // As a read, a write in pieces ends by one deadline.
    const std::optional<milliseconds> left = Left(deadline);
    if (left && left->count() == 0) return WriteTimedOut(sent);
    // With maxWrite 1024, 2500 bytes go as 1024, 1024 and 452, and only the 452 may carry END. If
    // the gateway takes less than a piece, the next one starts at the first byte it left.
    const std::size_t piece = std::min(bytes.size() - sent, link->maxWrite);
    const bool last = sent + piece == bytes.size();
    Device_WriteParms request{};
    request.lid = link->lid;
    request.io_timeout = request.lock_timeout = TimeoutMs(left);
    request.flags = VXI11_FLAG_WAITLOCK | (last && (d.sendEoi || eoiOnEos) ? VXI11_FLAG_END : 0);
    request.data.data_len = static_cast<u_int>(piece);
    // The RPC struct has no const pointer, but encoding only reads the bytes.
    request.data.data_val = const_cast<char*>(bytes.data() + sent);
    Device_WriteResp reply{};
    vxi11::SetRpcWait(client_, left ? std::optional(*left + kReplyGrace) : std::nullopt);
    bool stopped = false;
    const int rpc = Call(*link, stopped, [&] { return device_write_1(&request, &reply, client_); });
    if (rpc != RPC_SUCCESS) return CallFailed(rpc, static_cast<long>(sent));
    // Bytes taken before the abort still count, limited to the piece in case the gateway claims
    // more.
    if (stopped && reply.error == VXI11_ABORT) return Stopped(static_cast<long>(sent + std::min<std::size_t>(reply.size, piece)));
    // A larger size would push sent past the end, and the unsigned subtraction for the next piece
    // would wrap around.
    if (reply.size > piece)
      return Fail({ERR, EDVR, EPROTO}, "the gateway " + config_.host + " claims to have taken more bytes than were sent");
    sent += reply.size;
    // Checked after the addition, so the count includes what the gateway took before its error.
    if (reply.error != VXI11_NO_ERROR) return GatewayError(reply.error, static_cast<long>(sent), "device_write");
    // Only with bytes left over: a last piece that is accepted late still counts as done.
    if (sent < bytes.size() && Passed(deadline)) return WriteTimedOut(sent);
  }
  return Done(static_cast<long>(bytes.size()));
}

int Vxi11Bus::WriteTimedOut(std::size_t sent) {
  const std::string took = sent == 0 ? "no bytes" : std::to_string(sent) + " bytes";
  return Fail({ERR | TIMO, EABO, static_cast<long>(sent)},
              "the gateway " + config_.host + " took " + took + " in time");
}

int Vxi11Bus::Read(int ud, Device& d, char* buffer, std::size_t count) {
  Link* link = LinkOf(ud, d);
  if (link == nullptr) return status().ibsta;
  if (count == 0) return Done(0);
  const std::optional<char> term = d.eosRead ? std::optional(static_cast<char>(d.eosChar)) : std::nullopt;
  vxi11::ReadAssembler read(buffer, count, term);
  // One deadline for the whole reply, however the gateway cuts it up: each
  // device_read gets what is left of it, as its I/O timeout and (with the
  // grace for the gateway's own timeout answer) as the RPC's whole wait.
  const auto deadline = DeadlineOf(d);
  for (;;) {
    if (StopRequested()) return Stopped(static_cast<long>(read.received()));
    const std::optional<milliseconds> left = Left(deadline);
    if (left && left->count() == 0) return ReadTimedOut(read.received());
    Device_ReadParms request{};
    request.lid = link->lid;
    request.requestSize = static_cast<u_int>(read.NextRequest());
    request.io_timeout = request.lock_timeout = TimeoutMs(left);
    request.flags = VXI11_FLAG_WAITLOCK | (term ? VXI11_FLAG_TERMCHRSET : 0);
    // Without the TERMCHRSET flag the gateway ignores this field, so 0 is only a filler.
    request.termChar = term.value_or(0);
    Device_ReadResp reply{};
    vxi11::SetRpcWait(client_, left ? std::optional(*left + kReplyGrace) : std::nullopt);
    // An RPC that fails or is aborted reports only the bytes from earlier replies.
    const std::size_t before = read.received();
    bool stopped = false;
    const int rpc = Call(*link, stopped, [&] { return device_read_1(&request, &reply, client_); });
    if (rpc != RPC_SUCCESS) return CallFailed(rpc, static_cast<long>(before));
    if (stopped && reply.error == VXI11_ABORT) {
      FreeReply(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), &reply);
      return Stopped(static_cast<long>(before));
    }
    // Has to run before FreeReply, which releases the data it reads. An empty outcome means the
    // reply is not complete, and the loop asks for more.
    const auto outcome = read.Take(reply.error, reply.reason, reply.data.data_val, reply.data.data_len);
    const int error = reply.error;
    FreeReply(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), &reply);
    if (outcome) {
      std::string cause;
      // A successful read leaves the cause empty.
      if (!(outcome->ibsta & ERR)) {
      } else if (error != VXI11_NO_ERROR) {
        cause = "the gateway " + config_.host + " answered device_read: " + vxi11::ErrorText(error);
      } else {
        cause = "the gateway " + config_.host + " sent more bytes than were asked for";
      }
      return SetStatus(outcome->ibsta, outcome->iberr, outcome->ibcntl, std::move(cause));
    }
    // A reply that keeps trickling in still ends at the deadline.
    if (Passed(deadline)) return ReadTimedOut(read.received());
  }
}

int Vxi11Bus::ReadTimedOut(std::size_t received) {
  const long count = static_cast<long>(received);
  // Bytes that did arrive stay in the caller's buffer and are counted, although the status says
  // ERR and TIMO.
  if (received == 0) return Fail({ERR | TIMO, EABO, 0}, "the gateway " + config_.host + " sent nothing in time");
  return Fail({ERR | TIMO, EABO, count}, "the gateway " + config_.host + " sent " + std::to_string(received) +
                                             " bytes of a reply but not its end in time");
}

int Vxi11Bus::GoToLocal(int ud, Device& d) {
  Link* link = LinkOf(ud, d);
  if (link == nullptr) return status().ibsta;
  Device_GenericParms request{link->lid, VXI11_FLAG_WAITLOCK, TimeoutMs(d), TimeoutMs(d)};
  Device_Error reply{};
  vxi11::SetRpcWait(client_, ReplyWait(d));
  // Goes out directly and not through Call, so a stop cannot abort the return to local.
  const enum clnt_stat rpc = device_local_1(&request, &reply, client_);
  if (rpc != RPC_SUCCESS) return CallFailed(rpc, 0);
  if (reply.error != VXI11_NO_ERROR) return GatewayError(reply.error, 0, "device_local");
  return Done(0);
}

void Vxi11Bus::Closing(int ud, Device& d) {
  const auto it = links_.find(ud);
  if (it == links_.end()) return;
  // Copied because the erase destroys the entry, while its id is still needed for the message to
  // the gateway.
  const Link link = it->second;
  links_.erase(it);
  if (client_ == nullptr || link.connection != connection_) return;
  // The descriptor goes whatever the gateway says.
  Device_Link lid = link.lid;
  Device_Error reply{};
  vxi11::SetRpcWait(client_, ReplyWait(d));
  if (destroy_link_1(&lid, &reply, client_) != RPC_SUCCESS) {
    // Dropping the connection also kills the other links on it; their next call reports that it is
    // gone.
    Disconnect();
    return;
  }
  // The last live link takes the connection with it, and a later opening connects anew. Entries
  // from older connections do not keep it open.
  const bool linksLeft = std::any_of(links_.begin(), links_.end(),
                                     [this](const auto& entry) { return entry.second.connection == connection_; });
  if (!linksLeft) Disconnect();
}

}  // namespace quorlin::gpib
