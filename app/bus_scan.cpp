#include "app/bus_scan.h"

#include <algorithm>
#include <array>

namespace quorlin {

std::vector<ScanHit> ScanBus(gpib::Bus& bus, int timeoutCode, int firstAddress, int lastAddress, Job* job) {
  std::vector<ScanHit> hits;
  static constexpr char kQuery[] = "IDN?;";
  const int count = lastAddress - firstAddress + 1;
  Plan(job, count);
  for (int address = firstAddress; address <= lastAddress; ++address) {
    if (!Next(job, "asking address " + std::to_string(address) + " (" + OfCount(address - firstAddress + 1, count) + ")"))
      break;
    const int ud = bus.ibdev(0, address, 0, timeoutCode, 0, 0);
    if (ud < 0 || (bus.status().ibsta & gpib::ERR)) continue;
    std::array<char, 100> reply{};
    bool answered = false;
    if (!(bus.ibwrt(ud, kQuery, sizeof kQuery - 1) & gpib::ERR) && !(bus.ibrd(ud, reply.data(), reply.size()) & gpib::ERR)) {
      const auto count = static_cast<std::size_t>(std::clamp<long>(bus.status().ibcntl, 0, reply.size()));
      std::string text(reply.data(), count);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      hits.push_back({address, text});
      answered = true;
    }
    if (answered) bus.ibloc(ud);
    bus.ibonl(ud, 0);
  }
  return hits;
}

}  // namespace quorlin
