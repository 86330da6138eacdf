#pragma once
// A decorator that ends a job on request. Before a stop is requested every
// call goes to the wrapped bus unchanged. Afterwards every call fails at once
// with ERR and EABO and reaches nothing, except ibloc: the go-to-local still
// goes out, so the analyzer returns to front-panel control. Closing a
// descriptor (ibonl 0) and setting its timeout (IbcTMO, SetTimeout), which
// send nothing, are let through as well: a timeout raised for sweeps is
// restored after a stop, so the next job waits what it was opened with. A
// call already waiting when the stop comes is woken where the transport allows it.

#include "gpib/bus.h"
#include "gpib/stop_signal.h"

namespace quorlin::gpib {

class CancelBus : public Bus {
 public:
  // Both must outlive the decorator.
  CancelBus(Bus& inner, StopSignal& stop);
  ~CancelBus() override;
  CancelBus(const CancelBus&) = delete;
  CancelBus& operator=(const CancelBus&) = delete;

  int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) override;
  int ibconfig(int ud, int option, int value) override;
  int ibwrt(int ud, const void* data, long count) override;
  int ibrd(int ud, void* buffer, long count) override;
  int ibloc(int ud) override;
  int ibonl(int ud, int online) override;
  int SetTimeout(int ud, std::chrono::microseconds limit) override;
  std::chrono::microseconds TimeoutKept(std::chrono::microseconds limit) const override {
    return inner_->TimeoutKept(limit);
  }
  bool detectsMissingListener() const override { return inner_->detectsMissingListener(); }
  bool addressSelectsDevice() const override { return inner_->addressSelectsDevice(); }

  // Points the decorator at another transport, between calls.
  void Retarget(Bus& inner);

  // Whether a stop wakes a call that is waiting, or only takes effect when it returns.
  bool wakeable() const { return wakeable_; }
  StopSignal& stop() { return stop_; }

 private:
  bool Refused();
  int Forwarded();

  Bus* inner_;
  StopSignal& stop_;
  bool wakeable_;
};

}  // namespace quorlin::gpib
