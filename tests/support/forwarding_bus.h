#pragma once
// A test bus that passes every call on to another and takes over its status,
// so a test's bus overrides only the calls it watches or changes. The timeout
// calls stay the base's: they reach the inner bus as the ibconfig they make.

#include <string>

#include "gpib/bus.h"

namespace quorlin::test {

class ForwardingBus : public gpib::Bus {
 public:
  explicit ForwardingBus(gpib::Bus& inner) : inner_(inner) {}

  int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) override {
    const int ud = inner_.ibdev(board, pad, sad, tmo, send_eoi, eosmode);
    CopyStatus();
    return ud;
  }
  int ibconfig(int ud, int option, int value) override { return inner_.ibconfig(ud, option, value), CopyStatus(); }
  int ibwrt(int ud, const void* data, long count) override { return inner_.ibwrt(ud, data, count), CopyStatus(); }
  int ibrd(int ud, void* buffer, long count) override { return inner_.ibrd(ud, buffer, count), CopyStatus(); }
  int ibloc(int ud) override { return inner_.ibloc(ud), CopyStatus(); }
  int ibonl(int ud, int online) override { return inner_.ibonl(ud, online), CopyStatus(); }
  bool WakeOnStop(const gpib::StopSignal* stop) override { return inner_.WakeOnStop(stop); }

 protected:
  gpib::Bus& inner() { return inner_; }
  // The inner bus's status as this call's; returns its ibsta.
  int CopyStatus() {
    const gpib::BusStatus s = inner_.status();
    return SetStatus(s.ibsta, s.iberr, s.ibcntl, inner_.cause());
  }

 private:
  gpib::Bus& inner_;
};

}  // namespace quorlin::test
