#pragma once
// quorlin-sim's VXI-11 gateway: the core channel's procedures as a LAN/GPIB
// gateway serves them, in front of one GPIB bus with the simulated analyzer
// at address 16. Thread-safe: every connection's calls may arrive at once;
// the analyzer, being one instrument on one bus, takes one call at a time.
//
// Devices: "gpib0,PAD" and "gpib0,PAD,SAD" (any case; nothing answers at an
// address the analyzer does not have, a secondary one included), "inst0"
// (the analyzer, for LAN-instrument clients), and "gpib0" alone, the
// interface link (below). Other names are not accessible (3), addresses
// beyond 30 invalid (21). A link belongs to the connection that created it
// (elsewhere its id is invalid, 4) and goes, with its lock, when that
// connection closes.
//
// Locks, as the VXI-11 description gives them: one per device (inst0 and
// gpib0,16 are one device) and one for the interface. A call on a link whose
// device another link has locked ends with 11 at once, or, with
// VXI11_FLAG_WAITLOCK, after waiting lock_timeout for it; an interface lock
// holds off every other link. device_lock on a link that holds the lock
// answers 11, device_unlock on one that does not 12. Lock waits are real
// time and end early when the lock comes free.
//
// The bus: a read the device does not answer keeps the bus for its
// io_timeout in real time (the simulated analyzer's clock moves on by as
// much), as a gateway's GPIB chip waits for a talker; other calls wait for
// the bus within their own io_timeout (15 after it). instantTimeouts answers
// such a read at once. device_abort ends a waiting call with 23; a caller
// whose client has gone ends at once.
//
// Reads report every reason that holds: END (4) when the last byte came
// with EOI, CHR (2) when it is the termination character asked for, REQCNT
// (1) when requestSize bytes came (always for requestSize 0); none when only
// the gateway's own limit (kMaxRecvSize) ended it.
//
// Device links: device_readstb answers the analyzer's status byte (an
// absent device times out, as a serial poll would), device_clear sends SDC
// (the analyzer drops its reply and half command), device_trigger GET (the
// analyzer has no trigger mode and takes it without effect), device_remote
// and device_local put it in and out of remote, device_docmd answers 8
// (operation not supported). device_enable_srq is kept per link; the
// analyzer never requests service, so no device_intr_srq is ever sent.
//
// The interface link (gpib0): device_docmd serves send command (bytes with
// ATN: addressing, SDC, DCL, GTL, GET, LLO; answered with the bytes sent),
// bus status (1 REN, 2 SRQ, 3 NDAC, 4 system controller, 5 controller in
// charge, 6 talker, 7 listener, 8 the gateway's bus address), REN control,
// ATN control, IFC control and bus address; pass control and anything else
// answer 8. device_write sends data to the listeners addressed (17 when none
// is there), device_read takes it from the talker addressed, device_clear
// sends DCL, device_trigger GET to the listeners, device_remote asserts REN,
// device_local unasserts it (every device goes local), device_readstb
// answers 8: a status byte belongs to a device, asked through its link.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "adapter/call_waiter.h"
#include "adapter/gpib_bus_state.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::adapter {

// Who calls: the connection (links and locks belong to it) and its waiter.
struct Caller {
  int connection = 0;
  CallWaiter* waiter = nullptr;
};

// What every call that reaches the bus carries besides its link.
struct Access {
  int flags = 0;  // VXI11_FLAG_*
  unsigned ioTimeoutMs = 0;
  unsigned lockTimeoutMs = 0;
};

class Vxi11Gateway {
 public:
  static constexpr std::size_t kMaxRecvSize = 1 << 20;  // per device_write, and per device_read answered
  static constexpr std::size_t kMaxLinks = 256;
  static constexpr std::size_t kMaxSrqHandle = 40;

  struct Options {
    bool instantTimeouts = false;
  };

  Vxi11Gateway(sim::SimulatedAnalyzer& analyzer, Options options);

  // The device a name stands for (nullopt inside: the interface); the
  // VXI-11 error when it stands for none.
  struct Target {
    int error = 0;
    std::optional<BusAddress> device;
  };
  static Target TargetOf(std::string_view name);

  struct LinkResult {
    int error = 0;
    int lid = 0;
  };
  LinkResult CreateLink(const Caller& caller, std::string_view name, bool lockDevice, unsigned lockTimeoutMs);

  struct WriteResult {
    int error = 0;
    std::size_t size = 0;
  };
  // VXI11_FLAG_END in access.flags: EOI with the last byte.
  WriteResult Write(const Caller& caller, int lid, const Access& access, std::string_view data);

  struct ReadResult {
    int error = 0;
    int reason = 0;
    std::string data;
  };
  ReadResult Read(const Caller& caller, int lid, const Access& access, std::size_t requestSize,
                  std::optional<char> termChar);

  struct StatusByteResult {
    int error = 0;
    int stb = 0;
  };
  StatusByteResult ReadStatusByte(const Caller& caller, int lid, const Access& access);
  int Trigger(const Caller& caller, int lid, const Access& access);
  int Clear(const Caller& caller, int lid, const Access& access);
  int Remote(const Caller& caller, int lid, const Access& access);
  int Local(const Caller& caller, int lid, const Access& access);

  int Lock(const Caller& caller, int lid, int flags, unsigned lockTimeoutMs);
  int Unlock(const Caller& caller, int lid);
  int EnableSrq(const Caller& caller, int lid, bool enable, std::string_view handle);

  struct DocmdResult {
    int error = 0;
    std::string data;
  };
  DocmdResult Docmd(const Caller& caller, int lid, const Access& access, int command, bool networkOrder,
                    int dataSize, std::string_view data);

  int DestroyLink(const Caller& caller, int lid);
  // From the abort channel, on any connection: ends the link's call that waits.
  int Abort(int lid);
  // The connection's links go, and with them their locks.
  void ConnectionClosed(int connection);

  std::size_t links() const;
  bool HoldsLock(int lid) const;

 private:
  struct Link {
    int connection = 0;
    std::optional<BusAddress> device;  // nullopt: the interface
    bool srqEnabled = false;
    std::string srqHandle;
    bool inCall = false;
    bool aborted = false;
  };
  enum class WaitEnd { kReady, kTimedOut, kAborted, kGone };
  using Guard = std::unique_lock<std::mutex>;
  class CallScope;

  Link* Find(const Caller& caller, int lid);
  bool HoldsLockLocked(int lid) const;
  bool LockedAgainst(int lid, const Link& link) const;
  bool LockFreeFor(int lid, const Link& link) const;
  template <typename Ready>
  WaitEnd WaitFor(Guard& guard, const Caller& caller, int lid, SteadyTime deadline, Ready ready);
  // The way to the bus for a call: its lock, then the bus itself. 0, or the
  // error the call ends with.
  int Acquire(Guard& guard, const Caller& caller, int lid, const Link& link, const Access& access,
              SteadyTime ioDeadline);
  // The common run of the calls that act on a device (or the interface):
  // the link, its way to the bus, the device there; then operation.
  template <typename Operation>
  int OnBus(const Caller& caller, int lid, const Access& access, Operation operation);
  // A device that does not answer: the bus is held until the deadline.
  // clockSpent: the analyzer's clock has passed the timeout already (a wait for its reply).
  int WaitOutTimeout(Guard& guard, const Caller& caller, int lid, const Access& access, SteadyTime ioDeadline,
                     bool clockSpent = false);
  bool Present(BusAddress device) const;
  void Deliver(std::string_view data, bool end);
  void TakeReply(std::size_t requestSize, std::optional<char> termChar, ReadResult& result);
  void Apply(GpibBusState::Effect effect);
  void ReleaseLocks(int lid);
  void WakeAll();

  sim::SimulatedAnalyzer& analyzer_;
  const Options options_;
  mutable std::mutex mutex_;
  std::map<int, Link> links_;
  int lastLid_ = 0;
  std::map<BusAddress, int> deviceLocks_;
  std::optional<int> interfaceLock_;
  GpibBusState bus_;
  bool busBusy_ = false;
  std::set<CallWaiter*> waiting_;
};

}  // namespace quorlin::adapter
