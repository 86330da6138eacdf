#include "gpib/cancel_bus.h"

namespace quorlin::gpib {

CancelBus::CancelBus(Bus& inner, StopSignal& stop)
    : inner_(&inner), stop_(stop), wakeable_(inner.WakeOnStop(&stop)) {}

CancelBus::~CancelBus() { inner_->WakeOnStop(nullptr); }

void CancelBus::Retarget(Bus& inner) {
  inner_->WakeOnStop(nullptr);
  inner_ = &inner;
  wakeable_ = inner.WakeOnStop(&stop_);
}

bool CancelBus::Refused() {
  if (!stop_.requested()) return false;
  SetStatus(ERR, EABO, 0, "stopped on request");
  return true;
}

int CancelBus::Forwarded() {
  const BusStatus s = inner_->status();
  return SetStatus(s.ibsta, s.iberr, s.ibcntl, inner_->cause());
}

int CancelBus::ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) {
  if (Refused()) return -1;
  const int ud = inner_->ibdev(board, pad, sad, tmo, send_eoi, eosmode);
  Forwarded();
  return ud;
}

int CancelBus::ibconfig(int ud, int option, int value) {
  if (option != IbcTMO && Refused()) return status().ibsta;
  inner_->ibconfig(ud, option, value);
  return Forwarded();
}

int CancelBus::SetTimeout(int ud, std::chrono::microseconds limit) {
  inner_->SetTimeout(ud, limit);
  return Forwarded();
}

int CancelBus::ibwrt(int ud, const void* data, long count) {
  if (Refused()) return status().ibsta;
  inner_->ibwrt(ud, data, count);
  return Forwarded();
}

int CancelBus::ibrd(int ud, void* buffer, long count) {
  if (Refused()) return status().ibsta;
  inner_->ibrd(ud, buffer, count);
  return Forwarded();
}

int CancelBus::ibloc(int ud) {
  inner_->ibloc(ud);
  return Forwarded();
}

int CancelBus::ibonl(int ud, int online) {
  // Closing a descriptor puts nothing on the bus and frees what a stopped job held.
  if (online != 0 && Refused()) return status().ibsta;
  inner_->ibonl(ud, online);
  return Forwarded();
}

}  // namespace quorlin::gpib
