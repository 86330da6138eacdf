#pragma once
// quorlin-sim's VXI-11 gateway: the core channel's procedures served in
// front of a bus, as a LAN/GPIB gateway serves its GPIB bus. Devices are
// named "gpib0,PAD" and "gpib0,PAD,SAD" (any case); "inst0", the name LAN
// instruments answer to, is the analyzer at address 16. Other names are
// refused as not accessible, addresses beyond 30 as invalid. Locks are not
// kept: there is one gateway and nothing to share it with.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "gpib/bus.h"

namespace quorlin::adapter {

struct GpibAddress {
  int pad = 0;
  int sad = 0;  // 0 = none, else 0x60-0x7E
};

class Vxi11Gateway {
 public:
  static constexpr std::size_t kMaxRecvSize = 1 << 20;  // per device_write, and per device_read answered
  static constexpr std::size_t kMaxLinks = 256;

  explicit Vxi11Gateway(gpib::Bus& bus) : bus_(bus) {}

  // The address a device name stands for; the VXI-11 error when it stands for none.
  static std::optional<GpibAddress> AddressOf(std::string_view name, int& error);

  struct LinkResult {
    int error = 0;
    int lid = 0;
  };
  LinkResult CreateLink(std::string_view name, unsigned lockTimeoutMs);
  struct WriteResult {
    int error = 0;
    std::size_t size = 0;
  };
  WriteResult Write(int lid, std::string_view data, bool end, unsigned ioTimeoutMs);
  struct ReadResult {
    int error = 0;
    int reason = 0;
    std::size_t size = 0;  // bytes placed in out
  };
  // Reads at most room bytes (room being the request, capped at kMaxRecvSize) into out.
  ReadResult Read(int lid, char* out, std::size_t room, std::optional<char> termChar, unsigned ioTimeoutMs);
  int Local(int lid);
  int DestroyLink(int lid);

  std::size_t links() const { return links_.size(); }
  bool Known(int lid) const { return links_.count(lid) != 0; }

 private:
  void SetTimeout(int lid, unsigned ms);

  gpib::Bus& bus_;
  std::map<int, GpibAddress> links_;  // by the bus descriptor, which is the link id
};

}  // namespace quorlin::adapter
