#pragma once
// The common part of the backends that hand out descriptors themselves
// ("sim", "prologix", and any other that does not go through a driver
// library): ibdev checks its arguments and hands out the lowest free
// descriptor from 16 upward, as linux-gpib does (0 to 15 name boards);
// ibconfig, ibonl and the argument checks of ibwrt, ibrd and ibloc are done
// here the same way for all of them. Descriptor 0 is board 0, which only
// ibloc accepts (doing nothing). A backend supplies the traffic:
//
//   bad board, address or timeout code in ibdev     ERR|EARG, -1
//   a descriptor that is not open (ibconfig, ibwrt,
//   ibrd, ibloc, ibonl)                             ERR|EDVR, ibcntl EBADF
//   an ibconfig option or value DeviceSettings
//   refuses                                         ERR|EARG
//   ibwrt or ibrd with count < 0, or a null buffer
//   with count > 0                                  ERR|EARG
//
// Each of these is reported before the backend is asked anything.

#include <cstddef>
#include <string_view>

#include "gpib/bus.h"
#include "gpib/device_settings.h"

namespace quorlin::gpib {

class DescriptorBus : public Bus {
 public:
  int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) final;
  int ibconfig(int ud, int option, int value) final;
  int ibwrt(int ud, const void* data, long count) final;
  int ibrd(int ud, void* buffer, long count) final;
  int ibloc(int ud) final;
  int ibonl(int ud, int online) final;
  // Kept to the microsecond by every backend here (Device::Timeout).
  int SetTimeout(int ud, std::chrono::microseconds limit) final;
  std::chrono::microseconds TimeoutKept(std::chrono::microseconds limit) const final { return limit; }

  std::size_t openDescriptors() const { return descriptors_.size(); }

 protected:
  using Device = DeviceSettings;

  // The backend's part of each call, once the arguments passed the checks.
  // Each sets its own status (SetStatus) and returns ibsta.
  //
  // Before descriptor ud is handed out for device: false, after reporting
  // the failure, refuses it (ibdev then returns -1).
  virtual bool Opening(int ud, const Device& device) {
    (void)ud;
    (void)device;
    return true;
  }
  virtual int Write(int ud, Device& device, std::string_view bytes) = 0;
  virtual int Read(int ud, Device& device, char* buffer, std::size_t count) = 0;
  virtual int GoToLocal(int ud, Device& device) = 0;
  // Before descriptor ud is closed for good (ibonl 0); cannot fail.
  virtual void Closing(int ud, Device& device) {
    (void)ud;
    (void)device;
  }

  Device* FindDevice(int ud) { return descriptors_.Find(ud); }

 private:
  static constexpr int kBoard = 0;
  DescriptorTable descriptors_;
};

}  // namespace quorlin::gpib
