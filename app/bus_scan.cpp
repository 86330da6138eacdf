/*
 * Walks the addresses in order, opening each as a device, sending an identification query and
 * reading one reply. A silent address is passed over, while an error of the bus itself ends the
 * walk with the address and cause kept in the result. Which of the two it was is read from the bus
 * status right after the call, before another call can replace it.
 */
#include "app/bus_scan.h"

#include <algorithm>
#include <array>

#include "gpib/failure_cause.h"

namespace quorlin {

namespace {

// Errors of the bus as a whole; anything else belongs to the one address.
bool BusFailed(const gpib::BusStatus& s) {
  return (s.ibsta & gpib::ERR) != 0 &&
         (s.iberr == gpib::EDVR || s.iberr == gpib::ENEB || s.iberr == gpib::ECIC || s.iberr == gpib::ESAC);
}

}  // namespace

ScanResult ScanBus(gpib::Bus& bus, int timeoutCode, const ScanObserver& observer, int firstAddress, int lastAddress,
                   Job* job) {
  ScanResult result;
  static constexpr char kQuery[] = "IDN?;";
  const auto failed = [&](gpib::BusCall call, int address) {
    if (!BusFailed(bus.status())) return false;
    result.failedAt = address;
    result.cause = gpib::DescribeFailure(bus, call, address, timeoutCode);
    return true;
  };
  const int count = lastAddress - firstAddress + 1;
  Plan(job, count);
  for (int address = firstAddress; address <= lastAddress; ++address) {
    // The step count already says how far the scan is.
    if (!Next(job, "asking address " + std::to_string(address))) break;
    if (observer.asking) observer.asking(address);
    const int ud = bus.ibdev(0, address, 0, timeoutCode, 0, 0);
    if (failed(gpib::BusCall::kOpen, address)) break;
    if (ud < 0 || (bus.status().ibsta & gpib::ERR)) continue;
    result.opened = true;
    std::array<char, 100> reply{};
    bool stop = false;
    // sizeof counts the literal's closing null, which must not be sent: 6 - 1 = 5 bytes.
    if (bus.ibwrt(ud, kQuery, sizeof kQuery - 1) & gpib::ERR) {
      stop = failed(gpib::BusCall::kWrite, address);
    } else if (bus.ibrd(ud, reply.data(), reply.size()) & gpib::ERR) {
      stop = failed(gpib::BusCall::kRead, address);
    } else {
      // Clamped to the buffer: a negative count gives an empty text, one above 100 gives 100.
      const auto count = static_cast<std::size_t>(std::clamp<long>(bus.status().ibcntl, 0, reply.size()));
      std::string text(reply.data(), count);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      result.hits.push_back({address, text});
      if (observer.found) observer.found(result.hits.back());
      bus.ibloc(ud);
    }
    // Runs after a failed write or read too, so the descriptor is released before the scan moves
    // on or stops.
    bus.ibonl(ud, 0);
    if (stop) break;
  }
  return result;
}

}  // namespace quorlin
