#pragma once
// The "vxi11" backend: a LAN/GPIB gateway (or a LAN instrument) through the
// core channel of VXI-11, one TCP connection shared by every descriptor and
// one link per descriptor. The connection is made on the first ibdev, to
// port= or else to the port the host's portmapper names; ibdev creates the
// link to the device NAME given, or to "gpib0,PAD" ("gpib0,PAD,SAD" with a
// secondary address 0-30) from its own arguments.
//
// I/O and lock timeouts are the descriptor's timeout; the gateway's I/O
// timeout is ERR|TIMO with EABO. A gateway that does not answer a call at
// all within that and one second more times out the same way, and the
// connection is given up: later calls fail as after a lost connection.
// A descriptor whose address ibconfig changes gets a new link to the new
// device name at its next call (unless device= fixed the name). The
// gateway's errors map as LookUpError says (device not accessible: ENOL),
// and cause() then names the gateway's error, or the network's. A lost
// connection is ERR|EDVR with errno as count, for that call and every later
// one but ibdev, which connects afresh. The descriptor table and argument
// checks are DescriptorBus's. A stop wakes a waiting call through the
// gateway's abort channel (device_abort): the call then fails ERR|EABO,
// "stopped on request", and the link stays usable for the go-to-local. A
// gateway without an abort channel lets the call run to its own end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "gpib/bus.h"
#include "gpib/byte_stream.h"
#include "gpib/descriptor_bus.h"
#include "gpib/vxi11/vxi11_abort.h"

struct __rpc_client;

namespace quorlin::gpib {

struct Vxi11Config {
  std::string host;
  std::optional<std::string> device;  // the link's device name
  std::optional<int> port;            // the core channel's TCP port
};

class Vxi11Bus : public DescriptorBus {
 public:
  static constexpr std::string_view kUsage = "vxi11:HOST[,device=NAME,port=N]";
  static Result<std::unique_ptr<Bus>> FromArguments(std::string_view rest);
  // The reason as the failure's text when refused. NAME may hold commas: device=gpib0,5.
  static Result<Vxi11Config> Parse(std::string_view rest);

  // Opens a TCP connection to the core channel: a connected descriptor, or
  // -1 with errno in error and the reason in words in cause. The deadline
  // bounds the whole attempt.
  using Connector = std::function<int(std::optional<SteadyTime> deadline, int& error, std::string& cause)>;

  explicit Vxi11Bus(Vxi11Config config);
  Vxi11Bus(Vxi11Config config, Connector connect);
  ~Vxi11Bus() override;
  Vxi11Bus(const Vxi11Bus&) = delete;
  Vxi11Bus& operator=(const Vxi11Bus&) = delete;

  const Vxi11Config& config() const { return config_; }
  bool addressSelectsDevice() const override { return !config_.device; }
  bool WakeOnStop(const StopSignal* stop) override;

 protected:
  // Connects when needed (ERR|EDVR with errno as count when that fails),
  // then create_link: the gateway's refusal is ERR with its mapped error.
  bool Opening(int ud, const Device& device) override;
  // device_write in pieces the gateway accepts, END on the last one when
  // the descriptor asserts EOI. The count holds the bytes the gateway took.
  int Write(int ud, Device& device, std::string_view bytes) override;
  // device_read until the gateway reports END (or the end-of-string byte,
  // when reads end on it), the count is reached (END clear), or an error,
  // all by the descriptor's timeout: a gateway that trickles the reply
  // (replies of a byte, a reply record a byte at a time, or empty record
  // fragments) is given up on then, ERR|TIMO with EABO; a reply record not
  // complete a second after the timeout costs the connection as well.
  int Read(int ud, Device& device, char* buffer, std::size_t count) override;
  int GoToLocal(int ud, Device& device) override;  // device_local
  // destroy_link; the connection closes with its last link.
  void Closing(int ud, Device& device) override;

 private:
  struct Link {
    int lid = 0;
    std::size_t maxWrite = 0;
    std::uint64_t connection = 0;  // which connection the link lives on
    int pad = 0;
    int sad = 0;
    unsigned short abortPort = 0;
  };

  // rpc() on link's behalf, sending device_abort when the stop comes meanwhile;
  // stopped says whether it did.
  template <typename Rpc>
  int Call(const Link& link, bool& stopped, Rpc&& rpc);
  bool StopRequested() const;
  int Stopped(long moved);

  std::string DeviceName(const Device& d) const;
  bool Connect(const Device& d, int& error, std::string& cause);
  void Disconnect();
  // create_link for device; false after reporting why not.
  bool MakeLink(const Device& d, Link& link);
  // The descriptor's link on the live connection, linked afresh when its
  // address changed; null after reporting why not.
  Link* LinkOf(int ud, const Device& d);
  // The call's own status: the lost connection for a failed RPC, else TIMO.
  int CallFailed(int rpcStatus, long moved);
  int Fail(const BusStatus& status, std::string cause);
  int GatewayError(int code, long moved, std::string_view call);
  // ERR|TIMO, EABO: the deadline passed with received bytes of the reply, or sent bytes written.
  int ReadTimedOut(std::size_t received);
  int WriteTimedOut(std::size_t sent);
  int Done(long count);

  Vxi11Config config_;
  Connector connect_;
  __rpc_client* client_ = nullptr;
  std::uint64_t connection_ = 0;  // counts connections made
  int lostError_ = 0;
  std::map<int, Link> links_;
  const StopSignal* stop_ = nullptr;
  std::unique_ptr<vxi11::AbortWatcher> watcher_;  // made at the first call a stop may end
};

}  // namespace quorlin::gpib
