#pragma once
// The one interface every bus transport implements, in the NI-488.2 style.
// After every call status() describes that call, and only that call.
//
// Threads: one caller at a time per bus. A bus, its descriptors and its
// status belong to whichever thread makes the calls; a program that moves
// the calls to a worker thread makes all of them there. Only a StopSignal
// (WakeOnStop) may be touched from another thread while a call runs.

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include "gpib/status.h"
#include "gpib/timeout.h"

namespace quorlin::gpib {

class StopSignal;

struct BusStatus {
  int ibsta = 0;    // status word: StatusBit values
  int iberr = 0;    // ErrorCode, meaningful only when ERR is set
  long ibcntl = 0;  // bytes moved; the system error number after EDVR or EFSO (base/system_errors.h)
};

class Bus {
 public:
  virtual ~Bus() = default;

  // Opens a device descriptor for primary address pad (0-30) and secondary
  // address sad (0 = none, 0x60-0x7E = 0-30) with timeout code tmo (see
  // timeout.h), send_eoi (assert EOI with the last byte written) and eosmode.
  // Returns the descriptor, or -1 with ERR set. No traffic reaches the device:
  // a missing instrument shows only at the first write (ENOL) or read (TIMO).
  virtual int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) = 0;

  // Sets one ConfigOption of descriptor ud. ERR|EARG for an unknown option or
  // value, ERR|EDVR for a bad descriptor.
  virtual int ibconfig(int ud, int option, int value) = 0;

  // Sends count bytes. CMPL on success with ibcntl = count. ERR|ENOL when no
  // listener is on the bus, ERR|TIMO with EABO when the device stops accepting
  // bytes within the timeout; ibcntl then holds the bytes sent.
  virtual int ibwrt(int ud, const void* data, long count) = 0;

  // Reads at most count bytes into buffer. Ends on EOI (END set), on count
  // (END clear: more data waits) or on timeout (ERR|TIMO, EABO). ibcntl holds
  // the bytes read in every case; the buffer is not terminated.
  virtual int ibrd(int ud, void* buffer, long count) = 0;

  // Sets descriptor ud's timeout for the calls that follow to limit, for a
  // reply that comes only after sweeps; ibconfig IbcTMO sets a code again.
  // The default is the NI-488.2 way, ibconfig IbcTMO with the smallest
  // code that covers limit (see TimeoutKept); a backend that keeps its own
  // deadlines keeps limit itself. Puts nothing on the bus. ERR|EDVR for a
  // bad descriptor.
  virtual int SetTimeout(int ud, std::chrono::microseconds limit) {
    return ibconfig(ud, IbcTMO, TimeoutCodeAtLeast(limit));
  }
  // What SetTimeout(ud, limit) waits: by default the duration of that code,
  // which is never above T1000s.
  virtual std::chrono::microseconds TimeoutKept(std::chrono::microseconds limit) const {
    return TimeoutDuration(TimeoutCodeAtLeast(limit)).value_or(limit);
  }

  // Returns the device to local (front-panel) control.
  virtual int ibloc(int ud) = 0;

  // online 0 closes descriptor ud and frees it; never used on board descriptors.
  virtual int ibonl(int ud, int online) = 0;

  // Lets stop end a call that is waiting: from the request on, a waiting call
  // returns at once with ERR and EABO (ibcntl the bytes moved so far). Null
  // stops watching. False when this transport cannot be woken: its calls
  // block inside a driver and end only on their own. Called between calls,
  // on the thread that makes them; stop must outlive the watch.
  virtual bool WakeOnStop(const StopSignal* stop) {
    (void)stop;
    return false;
  }

  const BusStatus& status() const { return status_; }
  // Why the last call failed, in words, when the backend knows more than the
  // status tells: the library's path and what went wrong in it, the adapter's
  // device or host with the system error. Empty otherwise, and after every
  // call that succeeded: the driver then words the status itself, with the
  // address and timeout it knows (failure_cause.h).
  const std::string& cause() const { return cause_; }

  // False for transports that cannot see a missing listener (a Prologix
  // adapter accepts every write): a write that succeeded proves nothing there.
  virtual bool detectsMissingListener() const { return true; }

  // False when the bus string named the one device every address reaches
  // (vxi11's device=): asking address after address finds it each time.
  virtual bool addressSelectsDevice() const { return true; }

 protected:
  // Backends end every call with this: it only records the call's status
  // (nothing is told to anyone) and returns ibsta for the call's result.
  int SetStatus(int ibsta, int iberr, long ibcntl, std::string cause = {}) {
    status_ = {ibsta, iberr, ibcntl};
    cause_ = std::move(cause);
    return ibsta;
  }

 private:
  BusStatus status_;
  std::string cause_;
};

}  // namespace quorlin::gpib
