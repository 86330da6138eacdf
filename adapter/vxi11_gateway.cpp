/*
 * Serves link, lock, data and bus calls against one analyzer, with links, locks and bus state all
 * guarded by one mutex. A bus call finds its link, marks it with CallScope, passes Acquire (lock
 * first, then the bus) and acts on analyzer_ or bus_ before it gives the mutex back. Calls that
 * must wait do so in WaitFor, where others can change the state, so conditions are tested again
 * after each wake. Code that frees a lock, frees the bus or marks an abort must therefore call
 * WakeAll. The private helpers don't take the mutex themselves; their callers hold it.
 */
#include "adapter/vxi11_gateway.h"

#include <algorithm>
#include <climits>

#include "base/text.h"
#include "base/whole_number.h"
#include "vxi11_rpc.h"

namespace quorlin::adapter {

namespace {

constexpr BusAddress kAnalyzer{sim::SimulatedAnalyzer::kAddress, 0};
// Lower case, because TargetOf compares it with a name already lowered.
constexpr std::string_view kInterfaceName = "gpib0";

SteadyTime After(unsigned ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

// docmd's items are 16-bit for the bus commands that carry a value.
std::optional<int> ItemValue(bool networkOrder, int dataSize, std::string_view data) {
  // Both the declared item size and the actual length must be 2; otherwise there is no value, and
  // the commands that need one answer a parameter error.
  if (dataSize != 2 || data.size() != 2) return std::nullopt;
  // The casts keep bytes from 0x80 up from turning negative. Bytes 01 02 give 258 in network order
  // and 513 otherwise.
  const auto hi = static_cast<unsigned char>(data[networkOrder ? 0 : 1]);
  const auto lo = static_cast<unsigned char>(data[networkOrder ? 1 : 0]);
  return (hi << 8) | lo;
}

// The reverse of ItemValue: 16 becomes 00 10 in network order and 10 00 otherwise. Bits above the
// low 16 are dropped.
std::string Item(bool networkOrder, int value) {
  const char hi = static_cast<char>((value >> 8) & 0xFF);
  const char lo = static_cast<char>(value & 0xFF);
  return networkOrder ? std::string{hi, lo} : std::string{lo, hi};
}

}  // namespace

// Marks the link busy for the call, so device_abort can find it; clears the
// mark, and an abort that came too late, at the end.
class Vxi11Gateway::CallScope {
 public:
  explicit CallScope(Link& link) : link_(link) {
    // Only a link in a call can be marked by Abort. Clearing aborted here as well means each call
    // starts without an old mark.
    link_.inCall = true;
    link_.aborted = false;
  }
  ~CallScope() {
    link_.inCall = false;
    link_.aborted = false;
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  Link& link_;
};

Vxi11Gateway::Vxi11Gateway(sim::SimulatedAnalyzer& analyzer, Options options)
    : analyzer_(analyzer), options_(options) {}

Vxi11Gateway::Target Vxi11Gateway::TargetOf(std::string_view name) {
  // "GPIB0,5" gives primary 5 and secondary 0, meaning none; "gpib0,5,2" gives secondary 0x62.
  // Text that is not a number makes the name not accessible, while a number out of range, as in
  // "gpib0,31", makes the address invalid.
  const std::string lower = ToLower(name);
  if (lower == "inst0") return {VXI11_NO_ERROR, kAnalyzer};
  if (lower == kInterfaceName) return {VXI11_NO_ERROR, std::nullopt};
  const std::string prefix = std::string(kInterfaceName) + ",";
  if (lower.rfind(prefix, 0) != 0) return {VXI11_DEVICE_NOT_ACCESSIBLE, std::nullopt};
  const std::string_view rest = std::string_view(lower).substr(prefix.size());
  const std::size_t comma = rest.find(',');
  int pad = 0;
  // -1 stands for no secondary given, since 0 is a valid one: "gpib0,5,0" becomes 0x60, distinct
  // from the plain 0 of "gpib0,5".
  int sad = -1;
  // Without a comma, substr(0, npos) takes the whole rest as the primary address.
  if (!ParseWholeNumber(rest.substr(0, comma), pad) ||
      (comma != std::string_view::npos && !ParseWholeNumber(rest.substr(comma + 1), sad)))
    return {VXI11_DEVICE_NOT_ACCESSIBLE, std::nullopt};
  if (pad < 0 || pad > 30 || (comma != std::string_view::npos && (sad < 0 || sad > 30)))
    return {VXI11_INVALID_ADDRESS, std::nullopt};
  return {VXI11_NO_ERROR, BusAddress{pad, sad < 0 ? 0 : 0x60 + sad}};
}

// A link of another connection is reported just like one that does not exist. The pointer leads
// into links_, so it is good only while the entry stays there.
Vxi11Gateway::Link* Vxi11Gateway::Find(const Caller& caller, int lid) {
  const auto it = links_.find(lid);
  if (it == links_.end() || it->second.connection != caller.connection) return nullptr;
  return &it->second;
}

// Tells whether another link's lock holds this call off; a link's own lock does not.
bool Vxi11Gateway::LockedAgainst(int lid, const Link& link) const {
  if (interfaceLock_ && *interfaceLock_ != lid) return true;
  // Device locks do not hold off an interface link: with link 3 holding a device, link 5 on the
  // interface may still use the bus, though LockFreeFor refuses it the interface lock.
  if (!link.device) return false;
  const auto it = deviceLocks_.find(*link.device);
  return it != deviceLocks_.end() && it->second != lid;
}

// Stricter than LockedAgainst, as it decides on taking a lock and not just on using the bus.
bool Vxi11Gateway::LockFreeFor(int lid, const Link& link) const {
  if (LockedAgainst(lid, link)) return false;
  // The interface's lock covers every device: none may be another link's.
  if (!link.device)
    return std::none_of(deviceLocks_.begin(), deviceLocks_.end(), [&](const auto& held) { return held.second != lid; });
  return true;
}

template <typename Ready>
Vxi11Gateway::WaitEnd Vxi11Gateway::WaitFor(Guard& guard, const Caller& caller, int lid, SteadyTime deadline,
                                            Ready ready) {
  // Registered before the first test, so that WakeAll reaches this call from its first wait on.
  // The single exit below takes it out again.
  waiting_.insert(caller.waiter);
  WaitEnd end = WaitEnd::kReady;
  for (;;) {
    // Readiness is tested before abort and deadline: a call whose condition already holds goes
    // ahead even with a timeout of 0 or a deadline that has passed.
    if (ready()) break;
    // Looked up again on each round, because links_ may change during a wait. CreateLink waits
    // with an id not yet in the map, which simply finds nothing.
    const auto it = links_.find(lid);
    if (it != links_.end() && it->second.aborted) {
      end = WaitEnd::kAborted;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      end = WaitEnd::kTimedOut;
      break;
    }
    // False ends the wait as kGone. True does not say what happened, so the loop tests everything
    // again.
    if (!caller.waiter->Wait(guard, deadline)) {
      end = WaitEnd::kGone;
      break;
    }
  }
  waiting_.erase(caller.waiter);
  return end;
}

// On success the mutex is still held, the bus is free and no other link's lock stands in the way.
// The caller can then act at once without setting busBusy_, as long as it does not wait again.
int Vxi11Gateway::Acquire(Guard& guard, const Caller& caller, int lid, const Link& link, const Access& access,
                          SteadyTime ioDeadline) {
  // Set once before the loop, so that repeated lock waits share one timeout instead of starting
  // anew.
  const SteadyTime lockDeadline = After(access.lockTimeoutMs);
  // Another link may take the lock while this call waits for the bus: then
  // it waits for the lock again, as it would have on arriving.
  for (;;) {
    if (LockedAgainst(lid, link)) {
      if ((access.flags & VXI11_FLAG_WAITLOCK) == 0) return VXI11_DEVICE_LOCKED;
      const WaitEnd end = WaitFor(guard, caller, lid, lockDeadline, [&] { return !LockedAgainst(lid, link); });
      if (end == WaitEnd::kTimedOut) return VXI11_DEVICE_LOCKED;
      if (end != WaitEnd::kReady) return VXI11_ABORT;
    }
    // Also ends when another link takes the lock, since waiting on for the bus would then be
    // pointless; the check below tells the two cases apart. ioDeadline was set before the lock
    // wait, so that wait uses up part of it, but a free bus still passes after the deadline
    // because WaitFor tests readiness first.
    const WaitEnd end =
        WaitFor(guard, caller, lid, ioDeadline, [&] { return !busBusy_ || LockedAgainst(lid, link); });
    if (end == WaitEnd::kTimedOut) return VXI11_IO_TIMEOUT;
    if (end != WaitEnd::kReady) return VXI11_ABORT;
    if (!LockedAgainst(lid, link)) return VXI11_NO_ERROR;
  }
}

int Vxi11Gateway::WaitOutTimeout(Guard& guard, const Caller& caller, int lid, const Access& access,
                                 SteadyTime ioDeadline, bool clockSpent) {
  // Simulated time must move by the I/O timeout exactly once. With clockSpent the wait for a reply
  // has already moved it, and advancing again would count the timeout twice.
  if (!clockSpent) analyzer_.clock().Advance(std::chrono::milliseconds(access.ioTimeoutMs));
  if (options_.instantTimeouts) return VXI11_IO_TIMEOUT;
  // The wait below lets other calls in, and the mutex alone no longer keeps them off the bus. This
  // flag makes them queue in Acquire.
  busBusy_ = true;
  // Never ready, so only the deadline, an abort or a caller that has gone ends it. The last two
  // both come back as VXI11_ABORT.
  const WaitEnd end = WaitFor(guard, caller, lid, ioDeadline, [] { return false; });
  busBusy_ = false;
  // Calls queued in Acquire test busBusy_ and would otherwise sleep on until their own deadlines.
  WakeAll();
  return end == WaitEnd::kTimedOut ? VXI11_IO_TIMEOUT : VXI11_ABORT;
}

// The whole address must match, secondary included, and the analyzer must be listening.
bool Vxi11Gateway::Present(BusAddress device) const { return device == kAnalyzer && analyzer_.listening(); }

void Vxi11Gateway::Deliver(std::string_view data, bool end) { analyzer_.Receive(data, end); }

// With "1.5,2.5" pending, ',' as termination character and 100 bytes requested, the comma is at 3,
// so the limit is 4 and "1.5," is returned with CHR. With 2 bytes requested the limit stays 2 and
// "1." carries REQCNT instead.
void Vxi11Gateway::TakeReply(std::size_t requestSize, std::optional<char> termChar, ReadResult& result) {
  std::size_t limit = std::min(requestSize, kMaxRecvSize);
  if (termChar) {
    const std::size_t at = analyzer_.PendingReply().find(*termChar);
    if (at != std::string_view::npos) limit = std::min(limit, at + 1);
  }
  // Sized to the limit to give TakeReply room to write, then cut to the bytes that came.
  result.data.resize(limit);
  bool end = false;
  const std::size_t n = analyzer_.TakeReply(result.data.data(), limit, end);
  result.data.resize(n);
  // Compared with the request and not with limit: a request for 2000000 bytes cut at 1048576 must
  // not claim that its count was reached.
  if (n == requestSize) result.reason |= VXI11_REASON_REQCNT;
  if (termChar && n > 0 && result.data.back() == *termChar) result.reason |= VXI11_REASON_CHR;
  if (end) result.reason |= VXI11_REASON_END;
}

// Carries a bus command's effect to the analyzer. A command for every device needs only its
// presence; one for the listeners needs it addressed to listen as well.
void Vxi11Gateway::Apply(GpibBusState::Effect effect) {
  if (effect.action == GpibBusState::Action::kNone) return;
  const bool reached = effect.everyDevice ? Present(kAnalyzer) : bus_.Listens(kAnalyzer) && Present(kAnalyzer);
  if (!reached) return;
  switch (effect.action) {
    case GpibBusState::Action::kDeviceClear:
      analyzer_.DeviceClear();
      break;
    case GpibBusState::Action::kGoToLocal:
      analyzer_.GoToLocal();
      break;
    case GpibBusState::Action::kTrigger:       // no trigger mode in the model
    case GpibBusState::Action::kLocalLockout:  // nor a front panel to lock
    case GpibBusState::Action::kNone:
      break;
  }
}

// Frees what the link holds, and does nothing if it holds no lock. It wakes nobody, so callers
// follow it with WakeAll.
void Vxi11Gateway::ReleaseLocks(int lid) {
  if (interfaceLock_ == lid) interfaceLock_.reset();
  std::erase_if(deviceLocks_, [lid](const auto& held) { return held.second == lid; });
}

// Wakes everyone without choosing: each waiter tests its own condition in WaitFor and goes back to
// waiting if it doesn't hold.
void Vxi11Gateway::WakeAll() {
  for (CallWaiter* waiter : waiting_) waiter->Wake();
}

Vxi11Gateway::LinkResult Vxi11Gateway::CreateLink(const Caller& caller, std::string_view name, bool lockDevice,
                                                  unsigned lockTimeoutMs) {
  // Needs only the name, so a bad one is refused before the mutex is taken.
  const Target target = TargetOf(name);
  if (target.error != VXI11_NO_ERROR) return {target.error, 0};
  Guard guard(mutex_);
  if (links_.size() >= kMaxLinks) return {VXI11_OUT_OF_RESOURCES, 0};
  // Ids start at 1, and after INT_MAX the count returns to 1, skipping those in use. The limit on
  // links checked above guarantees that a free one is found.
  do {
    lastLid_ = lastLid_ == INT_MAX ? 1 : lastLid_ + 1;
  } while (links_.count(lastLid_) != 0);
  const int lid = lastLid_;
  // Kept out of links_ until the lock is held, so a create that fails leaves no entry to remove.
  Link link;
  link.connection = caller.connection;
  link.device = target.device;
  if (lockDevice) {
    // No link yet, so nothing can abort the wait.
    const WaitEnd end = WaitFor(guard, caller, lid, After(lockTimeoutMs), [&] { return LockFreeFor(lid, link); });
    // No flag is consulted here: the lock timeout applies whenever a lock is asked for, and 0
    // means a single try.
    if (end != WaitEnd::kReady) return {VXI11_DEVICE_LOCKED, 0};
    // Other creates may have filled the table during the wait, so the earlier check no longer
    // counts.
    if (links_.size() >= kMaxLinks) return {VXI11_OUT_OF_RESOURCES, 0};
    if (link.device)
      deviceLocks_[*link.device] = lid;
    else
      interfaceLock_ = lid;
  }
  links_.emplace(lid, link);
  return {VXI11_NO_ERROR, lid};
}

Vxi11Gateway::WriteResult Vxi11Gateway::Write(const Caller& caller, int lid, const Access& access,
                                              std::string_view data) {
  Guard guard(mutex_);
  Link* link = Find(caller, lid);
  if (link == nullptr) return {VXI11_INVALID_LINK, 0};
  if (data.size() > kMaxRecvSize) return {VXI11_PARAMETER_ERROR, 0};
  // Declared after the guard, so it is destroyed first and clears the marks while the mutex is
  // still held.
  CallScope scope(*link);
  const SteadyTime ioDeadline = After(access.ioTimeoutMs);
  if (const int error = Acquire(guard, caller, lid, *link, access, ioDeadline)) return {error, 0};
  // An empty write still waits for lock and bus, but then sends nothing, not even EOI, and doesn't
  // ask whether a device is there.
  if (data.empty()) return {VXI11_NO_ERROR, 0};
  const bool end = (access.flags & VXI11_FLAG_END) != 0;
  // A device link reaches its device directly and neither consults nor changes the addressing in
  // bus_.
  if (link->device) {
    if (!Present(*link->device)) return {VXI11_DEVICE_NOT_ACCESSIBLE, 0};
    Deliver(data, end);
    return {VXI11_NO_ERROR, data.size()};
  }
  // The interface: whoever the controller addressed to listen takes it.
  if (!bus_.Listens(kAnalyzer) || !Present(kAnalyzer)) return {VXI11_IO_ERROR, 0};
  Deliver(data, end);
  return {VXI11_NO_ERROR, data.size()};
}

Vxi11Gateway::ReadResult Vxi11Gateway::Read(const Caller& caller, int lid, const Access& access,
                                            std::size_t requestSize, std::optional<char> termChar) {
  ReadResult result;
  Guard guard(mutex_);
  Link* link = Find(caller, lid);
  if (link == nullptr) {
    result.error = VXI11_INVALID_LINK;
    return result;
  }
  CallScope scope(*link);
  const SteadyTime ioDeadline = After(access.ioTimeoutMs);
  if ((result.error = Acquire(guard, caller, lid, *link, access, ioDeadline)) != VXI11_NO_ERROR) return result;
  // Succeeds without a talker, since nothing has to come; lock and bus were still waited for.
  if (requestSize == 0) {
    result.reason = VXI11_REASON_REQCNT;
    return result;
  }
  // A device link reads from its own device; the interface link reads from the talker set by
  // earlier commands, if there is one.
  const std::optional<BusAddress> talker = link->device ? link->device : bus_.talker();
  // A reply that comes at the end of a sweep arrives if the sweep ends within the I/O timeout, on the
  // analyzer's clock; otherwise that clock has spent the timeout.
  const bool answering = talker && Present(*talker);
  if (answering && analyzer_.AwaitReply(std::chrono::milliseconds(access.ioTimeoutMs)) ==
                       sim::SimulatedAnalyzer::WaitResult::kReady) {
    TakeReply(requestSize, termChar, result);
    return result;
  }
  // A present analyzer has spent the timeout in AwaitReply, so clockSpent is true. With no talker,
  // or an absent one, a timeout of 2000 ms still has to be added to the clock.
  result.error = WaitOutTimeout(guard, caller, lid, access, ioDeadline, answering);
  return result;
}

Vxi11Gateway::StatusByteResult Vxi11Gateway::ReadStatusByte(const Caller& caller, int lid, const Access& access) {
  Guard guard(mutex_);
  Link* link = Find(caller, lid);
  if (link == nullptr) return {VXI11_INVALID_LINK, 0};
  // Refused before any wait, so the answer does not depend on locks or a busy bus.
  if (!link->device) return {VXI11_OPERATION_NOT_SUPPORTED, 0};
  CallScope scope(*link);
  const SteadyTime ioDeadline = After(access.ioTimeoutMs);
  if (const int error = Acquire(guard, caller, lid, *link, access, ioDeadline)) return {error, 0};
  if (!Present(*link->device)) return {WaitOutTimeout(guard, caller, lid, access, ioDeadline), 0};
  return {VXI11_NO_ERROR, analyzer_.StatusByte()};
}

// Operation runs with the mutex held, so it must not call a public method, which would lock it
// again. An absent device is an error at once, without holding the bus as ReadStatusByte does;
// interface links skip that test.
template <typename Operation>
int Vxi11Gateway::OnBus(const Caller& caller, int lid, const Access& access, Operation operation) {
  Guard guard(mutex_);
  Link* link = Find(caller, lid);
  if (link == nullptr) return VXI11_INVALID_LINK;
  CallScope scope(*link);
  if (const int error = Acquire(guard, caller, lid, *link, access, After(access.ioTimeoutMs))) return error;
  if (link->device && !Present(*link->device)) return VXI11_DEVICE_NOT_ACCESSIBLE;
  return operation(*link);
}

int Vxi11Gateway::Trigger(const Caller& caller, int lid, const Access& access) {
  // GET reaches the analyzer, which has no trigger mode.
  return OnBus(caller, lid, access, [](Link&) { return VXI11_NO_ERROR; });
}

// A device link clears its device whatever the bus addressing; the interface link goes through
// Apply, marked for every device.
int Vxi11Gateway::Clear(const Caller& caller, int lid, const Access& access) {
  return OnBus(caller, lid, access, [this](Link& link) {
    if (link.device)
      analyzer_.DeviceClear();
    else
      Apply({GpibBusState::Action::kDeviceClear, true});  // DCL
    return VXI11_NO_ERROR;
  });
}

int Vxi11Gateway::Remote(const Caller& caller, int lid, const Access& access) {
  return OnBus(caller, lid, access, [this](Link& link) {
    // Both kinds of link assert REN, but only a device link also puts the analyzer in remote.
    bus_.SetRen(true);
    if (link.device) analyzer_.GoToRemote();
    return VXI11_NO_ERROR;
  });
}

int Vxi11Gateway::Local(const Caller& caller, int lid, const Access& access) {
  return OnBus(caller, lid, access, [this](Link& link) {
    // A device link sends just its device to local and leaves REN as it is.
    if (link.device) {
      analyzer_.GoToLocal();
    } else {
      // Without REN no device stays remote.
      bus_.SetRen(false);
      Apply({GpibBusState::Action::kGoToLocal, true});
    }
    return VXI11_NO_ERROR;
  });
}

int Vxi11Gateway::Lock(const Caller& caller, int lid, int flags, unsigned lockTimeoutMs) {
  Guard guard(mutex_);
  Link* link = Find(caller, lid);
  if (link == nullptr) return VXI11_INVALID_LINK;
  // Locks do not nest: a second request is refused even with VXI11_FLAG_WAITLOCK, as it would
  // otherwise overwrite the link's own entry. The unlocked helper is used because HoldsLock would
  // take the mutex again.
  if (HoldsLockLocked(lid)) return VXI11_DEVICE_LOCKED;
  CallScope scope(*link);
  // Only locks matter here, not busBusy_, so a lock can be taken while a read holds the bus.
  if (!LockFreeFor(lid, *link)) {
    if ((flags & VXI11_FLAG_WAITLOCK) == 0) return VXI11_DEVICE_LOCKED;
    const WaitEnd end = WaitFor(guard, caller, lid, After(lockTimeoutMs), [&] { return LockFreeFor(lid, *link); });
    if (end == WaitEnd::kTimedOut) return VXI11_DEVICE_LOCKED;
    if (end != WaitEnd::kReady) return VXI11_ABORT;
  }
  if (link->device)
    deviceLocks_[*link->device] = lid;
  else
    interfaceLock_ = lid;
  return VXI11_NO_ERROR;
}

int Vxi11Gateway::Unlock(const Caller& caller, int lid) {
  Guard guard(mutex_);
  if (Find(caller, lid) == nullptr) return VXI11_INVALID_LINK;
  if (!HoldsLockLocked(lid)) return VXI11_NO_LOCK_HELD;
  ReleaseLocks(lid);
  // Calls waiting in Acquire, Lock or CreateLink may now go ahead.
  WakeAll();
  return VXI11_NO_ERROR;
}

int Vxi11Gateway::EnableSrq(const Caller& caller, int lid, bool enable, std::string_view handle) {
  Guard guard(mutex_);
  Link* link = Find(caller, lid);
  if (link == nullptr) return VXI11_INVALID_LINK;
  if (handle.size() > kMaxSrqHandle) return VXI11_PARAMETER_ERROR;
  // Needs neither lock nor bus. The handle is copied, as the view belongs to the caller, and
  // disabling drops the one kept.
  link->srqEnabled = enable;
  link->srqHandle = enable ? std::string(handle) : std::string();
  return VXI11_NO_ERROR;
}

Vxi11Gateway::DocmdResult Vxi11Gateway::Docmd(const Caller& caller, int lid, const Access& access, int command,
                                              bool networkOrder, int dataSize, std::string_view data) {
  DocmdResult result;
  Guard guard(mutex_);
  Link* link = Find(caller, lid);
  if (link == nullptr) {
    result.error = VXI11_INVALID_LINK;
    return result;
  }
  // A device link has no commands of its own; pass control would hand the
  // bus to another controller, which a gateway never does.
  if (link->device || command == VXI11_DOCMD_PASS_CONTROL) {
    result.error = VXI11_OPERATION_NOT_SUPPORTED;
    return result;
  }
  CallScope scope(*link);
  if ((result.error = Acquire(guard, caller, lid, *link, access, After(access.ioTimeoutMs))) != VXI11_NO_ERROR)
    return result;
  // Decoded for all commands, but an empty result matters only to those that check it; send
  // command and IFC control ignore it.
  const std::optional<int> value = ItemValue(networkOrder, dataSize, data);
  switch (command) {
    case VXI11_DOCMD_SEND_COMMAND:
      if (dataSize != 1) {
        result.error = VXI11_PARAMETER_ERROR;
        return result;
      }
      // Each byte's effect is applied before the next byte is decoded, so addressing earlier in
      // the string decides whom a later command reaches.
      for (const char byte : data) Apply(bus_.Command(static_cast<unsigned char>(byte)));
      result.data = std::string(data);
      return result;
    case VXI11_DOCMD_BUS_STATUS: {
      const std::optional<BusAddress> talker = bus_.talker();
      const BusAddress own{bus_.ownAddress(), 0};
      static constexpr int kLast = 8;
      // Keeps the index inside states, whose entry 0 is only filler so that query numbers serve as
      // indexes. Item bytes 00 08 in network order select entry 8, the gateway's own address.
      if (!value || *value < 1 || *value > kLast) {
        result.error = VXI11_PARAMETER_ERROR;
        return result;
      }
      const int states[kLast + 1] = {0,
                                     bus_.ren() ? 1 : 0,
                                     0,  // SRQ: the analyzer never requests service
                                     bus_.Listens(kAnalyzer) && Present(kAnalyzer) ? 1 : 0,  // NDAC
                                     1,  // system controller
                                     1,  // controller in charge
                                     talker && *talker == own ? 1 : 0,
                                     bus_.Listens(own) ? 1 : 0,
                                     bus_.ownAddress()};
      result.data = Item(networkOrder, states[*value]);
      return result;
    }
    case VXI11_DOCMD_ATN_CONTROL:
    case VXI11_DOCMD_REN_CONTROL:
      if (!value) {
        result.error = VXI11_PARAMETER_ERROR;
        return result;
      }
      if (command == VXI11_DOCMD_ATN_CONTROL) {
        bus_.SetAtn(*value != 0);
      } else {
        bus_.SetRen(*value != 0);
        // Dropping REN sends the analyzer to local, just as Local does on the interface link.
        if (*value == 0) Apply({GpibBusState::Action::kGoToLocal, true});
      }
      result.data = std::string(data);
      return result;
    case VXI11_DOCMD_BUS_ADDRESS:
      // ItemValue cannot give a negative number, so only the upper bound needs a test.
      if (!value || *value > 30) {
        result.error = VXI11_PARAMETER_ERROR;
        return result;
      }
      bus_.SetOwnAddress(*value);
      result.data = std::string(data);
      return result;
    case VXI11_DOCMD_IFC_CONTROL:
      bus_.InterfaceClear();
      return result;
    default:
      result.error = VXI11_OPERATION_NOT_SUPPORTED;
      return result;
  }
}

int Vxi11Gateway::DestroyLink(const Caller& caller, int lid) {
  Guard guard(mutex_);
  if (Find(caller, lid) == nullptr) return VXI11_INVALID_LINK;
  // A lock is known only by its link's id; left behind, it would hold off others with no link able
  // to release it.
  ReleaseLocks(lid);
  links_.erase(lid);
  WakeAll();
  return VXI11_NO_ERROR;
}

int Vxi11Gateway::Abort(int lid) {
  Guard guard(mutex_);
  const auto it = links_.find(lid);
  if (it == links_.end()) return VXI11_INVALID_LINK;
  // On an idle link the abort succeeds without effect. On a busy one WaitFor sees the mark after
  // the wake, unless its condition has also come true, which wins.
  if (it->second.inCall) {
    it->second.aborted = true;
    WakeAll();
  }
  return VXI11_NO_ERROR;
}

void Vxi11Gateway::ConnectionClosed(int connection) {
  Guard guard(mutex_);
  for (auto it = links_.begin(); it != links_.end();) {
    if (it->second.connection == connection) {
      // The id is read before erase invalidates the iterator; erase then gives the next one.
      // Waiters are woken once, after all the links are gone.
      ReleaseLocks(it->first);
      it = links_.erase(it);
    } else {
      ++it;
    }
  }
  WakeAll();
}

std::size_t Vxi11Gateway::links() const {
  Guard guard(mutex_);
  return links_.size();
}

bool Vxi11Gateway::HoldsLock(int lid) const {
  Guard guard(mutex_);
  return HoldsLockLocked(lid);
}

// For callers that already hold the mutex. An empty interfaceLock_ compares unequal to any id.
bool Vxi11Gateway::HoldsLockLocked(int lid) const {
  if (interfaceLock_ == lid) return true;
  return std::any_of(deviceLocks_.begin(), deviceLocks_.end(), [lid](const auto& held) { return held.second == lid; });
}

}  // namespace quorlin::adapter
