#pragma once
// What a backend keeps per open descriptor, and the argument checks every
// backend makes the same way before a call reaches a device.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>

namespace quorlin::gpib {

bool ValidPrimaryAddress(int pad);    // 0-30
bool ValidSecondaryAddress(int sad);  // 0 (none) or 0x60-0x7E
bool ValidTimeoutCode(int tmo);       // TNONE (0) to T1000s (17)
// Board 0, and the three checks above.
bool ValidDeviceArguments(int board, int pad, int sad, int tmo);

struct DeviceSettings {
  int pad = 0;
  int sad = 0;
  int timeoutCode = 0;
  // Set by Bus::SetTimeout, cleared by IbcTMO: a limit finer than the codes.
  std::optional<std::chrono::microseconds> exactTimeout;
  bool sendEoi = true;     // EOI with the last byte written
  int eosChar = 0;
  bool eosRead = false;    // a read ends at eosChar
  bool eosWrite = false;   // EOI with eosChar on writes
  bool eosAllBits = false; // compare all eight bits of eosChar

  // As ibdev's arguments give them; the caller has checked them.
  static DeviceSettings FromOpen(int pad, int sad, int tmo, int send_eoi, int eosmode);
  // Applies one ibconfig option; false, with nothing changed, for an unknown
  // option or a value it cannot take.
  bool Configure(int option, int value);
  // The wait a call may take: exactTimeout, or the code's duration;
  // nullopt for TNONE (no limit).
  std::optional<std::chrono::microseconds> Timeout() const;
};

// The open descriptors of a backend, handed out lowest-free from 16 upward
// as linux-gpib does (0 to 15 name boards).
class DescriptorTable {
 public:
  static constexpr int kFirst = 16;

  int Open(const DeviceSettings& device);
  DeviceSettings* Find(int ud);
  void Close(int ud) { devices_.erase(ud); }
  std::size_t size() const { return devices_.size(); }

 private:
  std::map<int, DeviceSettings> devices_;
};

}  // namespace quorlin::gpib
