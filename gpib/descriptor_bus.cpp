/*
 * Turns a descriptor number into the settings kept for it and passes these by reference to the
 * backend's Write, Read or GoToLocal, which set the status themselves. ibconfig and SetTimeout
 * change only the stored settings and send nothing. ibdev and ibonl bracket a descriptor's life:
 * Opening runs once the table entry exists, and Closing while it still does.
 */
#include "gpib/descriptor_bus.h"

#include "base/system_errors.h"
#include "gpib/status.h"
#include "gpib/timeout.h"

namespace quorlin::gpib {

int DescriptorBus::ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) {
  if (!ValidDeviceArguments(board, pad, sad, tmo)) {
    SetStatus(ERR, EARG, 0);
    return -1;
  }
  const Device device = Device::FromOpen(pad, sad, tmo, send_eoi, eosmode);
  // The number is taken before Opening runs, so a refusal has to give it back; the status is then
  // the one Opening reported.
  const int ud = descriptors_.Open(device);
  if (!Opening(ud, device)) {
    descriptors_.Close(ud);
    return -1;
  }
  SetStatus(CMPL, 0, 0);
  return ud;
}

int DescriptorBus::ibconfig(int ud, int option, int value) {
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) return SetStatus(ERR, EDVR, kErrorBadHandle);
  if (!d->Configure(option, value)) return SetStatus(ERR, EARG, 0);
  return SetStatus(CMPL, 0, 0);
}

int DescriptorBus::SetTimeout(int ud, std::chrono::microseconds limit) {
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) return SetStatus(ERR, EDVR, kErrorBadHandle);
  // Zero does not mean "no limit" here; that is asked for with IbcTMO and TNONE.
  if (limit.count() <= 0) return SetStatus(ERR, EARG, 0);
  // The code as near as it goes, for whoever reads it back.
  d->timeoutCode = TimeoutCodeAtLeast(limit);
  d->exactTimeout = limit;
  return SetStatus(CMPL, 0, 0);
}

int DescriptorBus::ibwrt(int ud, const void* data, long count) {
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) return SetStatus(ERR, EDVR, kErrorBadHandle);
  // Checked before the cast below, which would turn a negative count into a huge size. A null
  // pointer with count 0 passes as an empty write.
  if (count < 0 || (data == nullptr && count > 0)) return SetStatus(ERR, EARG, 0);
  return Write(ud, *d, std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(count)));
}

int DescriptorBus::ibrd(int ud, void* buffer, long count) {
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) return SetStatus(ERR, EDVR, kErrorBadHandle);
  if (count < 0 || (buffer == nullptr && count > 0)) return SetStatus(ERR, EARG, 0);
  return Read(ud, *d, static_cast<char*>(buffer), static_cast<std::size_t>(count));
}

int DescriptorBus::ibloc(int ud) {
  // Answered before the lookup, which would fail: the table's numbers start at 16.
  if (ud == kBoard) return SetStatus(CMPL, 0, 0);
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) return SetStatus(ERR, EDVR, kErrorBadHandle);
  return GoToLocal(ud, *d);
}

int DescriptorBus::ibonl(int ud, int online) {
  Device* d = descriptors_.Find(ud);
  if (d == nullptr) return SetStatus(ERR, EDVR, kErrorBadHandle);
  if (online == 0) {
    // Closing gets a reference into the table, so it must run before the entry is erased.
    Closing(ud, *d);
    descriptors_.Close(ud);
  }
  return SetStatus(CMPL, 0, 0);
}

}  // namespace quorlin::gpib
