/*
 * Holds the per-descriptor settings and the range checks that guard them. FromOpen fills the
 * settings from arguments already checked, Configure changes one at a time under the same checks,
 * and Timeout tells which of the two stored limits counts. DescriptorTable owns the settings and
 * lends out pointers to them.
 */
#include "gpib/device_settings.h"

#include "gpib/status.h"
#include "gpib/timeout.h"

namespace quorlin::gpib {

bool ValidPrimaryAddress(int pad) { return pad >= 0 && pad <= 30; }
bool ValidSecondaryAddress(int sad) { return sad == 0 || (sad >= 0x60 && sad <= 0x7E); }
bool ValidTimeoutCode(int tmo) { return tmo >= 0 && tmo <= 17; }

bool ValidDeviceArguments(int board, int pad, int sad, int tmo) {
  return board == 0 && ValidPrimaryAddress(pad) && ValidSecondaryAddress(sad) && ValidTimeoutCode(tmo);
}

DeviceSettings DeviceSettings::FromOpen(int pad, int sad, int tmo, int send_eoi, int eosmode) {
  DeviceSettings d;
  d.pad = pad;
  d.sad = sad;
  d.timeoutCode = tmo;
  d.sendEoi = send_eoi != 0;
  // The low byte is the character and the flags lie above it: REOS | 0x0A gives eosChar 10 with
  // eosRead set and the other two flags clear.
  d.eosChar = eosmode & 0xFF;
  d.eosRead = (eosmode & REOS) != 0;
  d.eosWrite = (eosmode & XEOS) != 0;
  d.eosAllBits = (eosmode & BIN) != 0;
  return d;
}

bool DeviceSettings::Configure(int option, int value) {
  // Used by the on/off options alone; they refuse a value such as 2 instead of taking it as true.
  const bool flag = value == 0 || value == 1;
  switch (option) {
    case IbcPAD:
      if (!ValidPrimaryAddress(value)) return false;
      pad = value;
      return true;
    case IbcSAD:
      if (!ValidSecondaryAddress(value)) return false;
      sad = value;
      return true;
    case IbcTMO:
      if (!ValidTimeoutCode(value)) return false;
      timeoutCode = value;
      // Timeout prefers the exact limit, so one left from SetTimeout would hide the new code.
      exactTimeout.reset();
      return true;
    case IbcEOT:
      if (!flag) return false;
      sendEoi = value != 0;
      return true;
    case IbcEOSrd:
      if (!flag) return false;
      eosRead = value != 0;
      return true;
    case IbcEOSwrt:
      if (!flag) return false;
      eosWrite = value != 0;
      return true;
    case IbcEOScmp:
      if (!flag) return false;
      eosAllBits = value != 0;
      return true;
    case IbcEOSchar:
      if (value < 0 || value > 255) return false;
      eosChar = value;
      return true;
    default:
      return false;
  }
}

std::optional<std::chrono::microseconds> DeviceSettings::Timeout() const {
  if (exactTimeout) return exactTimeout;
  return TimeoutDuration(timeoutCode);
}

int DescriptorTable::Open(const DeviceSettings& device) {
  // Fills gaps first: with 16 and 18 open, the next descriptor is 17.
  int ud = kFirst;
  while (devices_.count(ud) != 0) ++ud;
  devices_.emplace(ud, device);
  return ud;
}

DeviceSettings* DescriptorTable::Find(int ud) {
  const auto it = devices_.find(ud);
  // Map entries do not move, so the pointer stays good while other descriptors open or close,
  // until this one is closed.
  return it == devices_.end() ? nullptr : &it->second;
}

}  // namespace quorlin::gpib
