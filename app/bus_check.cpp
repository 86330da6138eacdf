/*
 * Opens a short-lived driver on the bus, with the caller's timeout set before Open, and returns
 * the analyzer's trimmed answer to IDN?.
 */
#include "app/bus_check.h"

#include "analyzer/network_analyzer.h"

namespace quorlin {

Result<std::string> IdentifyAt(gpib::Bus& bus, int address, int timeoutCode) {
  CNetworkAnalyzer analyzer(bus, {});
  analyzer.timeoutCode = timeoutCode;
  if (Result<void> opened = analyzer.Open(address); !opened) return opened.failure();
  Result<std::string> reply = analyzer.QueryBytes("IDN?;", kIdnBytes - 1);
  // Called before the reply is tested, so that a failed query gives up remote control too.
  analyzer.GoToLocal();
  if (!reply) return Failure{"no identification from address " + std::to_string(address) + " (" +
                                 reply.failure().text + ")",
                             reply.failure().cause};
  std::string& text = *reply;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace quorlin
