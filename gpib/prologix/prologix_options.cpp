// The bus-string options of the "prologix" and "prologix-tcp" backends.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/whole_number.h"
#include "gpib/bus_arguments.h"
#include "gpib/prologix/prologix_bus.h"

namespace quorlin::gpib {

namespace {

// Applies the options shared by both transports; the reason when refused.
Result<void> ApplyOption(const std::string& scheme, const std::string& key, const std::string& value,
                         PrologixConfig& c) {
  int n = 0;
  // Parsed before the key is looked at, but a bad number counts only inside the branch below, so
  // an unknown key with a text value is reported as unknown and not as a bad number.
  const bool number = ParseWholeNumber(value, n) && n >= 0;
  const std::string where = scheme + ": " + key + "=" + value;
  // baud and reset_wait_ms are accepted for a serial transport only, so the caller must set
  // c.transport before this runs; over TCP they fall through to the unknown-option failure with
  // the TCP usage.
  if (key == "settle_ms" || key == "deadline_ms" ||
      (c.transport == PrologixConfig::Transport::kSerial && (key == "baud" || key == "reset_wait_ms"))) {
    if (!number) return Failure{where + ": a whole number of 0 or more is needed"};
    if (key == "settle_ms") {
      c.settleMs = n;
    } else if (key == "deadline_ms") {
      c.deadlineMs = n;
    } else if (key == "reset_wait_ms") {
      c.resetWaitMs = n;
    } else {
      // The number check lets 0 through; the platform's rate table refuses it here, while the
      // option text is still at hand for the failure.
      if (!SupportedBaud(n)) return Failure{where + ": unsupported baud rate"};
      c.baud = n;
    }
    return Ok();
  }
  return Failure{scheme + ": unknown option \"" + key + "\"; usage: " +
                 std::string(c.transport == PrologixConfig::Transport::kSerial ? PrologixBus::kSerialUsage
                                                                               : PrologixBus::kTcpUsage)};
}

}  // namespace

Result<PrologixConfig> PrologixBus::ParseSerial(std::string_view rest) {
  const BusArguments args = SplitBusArguments(rest);
  PrologixConfig c;
  c.transport = PrologixConfig::Transport::kSerial;
  // Goes in ahead of the option loop so that an option can replace it: settleMs is 20 without one
  // and 5 after settle_ms=5.
  c.settleMs = PrologixConfig::kSerialSettleMs;
  c.device = args.positional;
  if (c.device.empty()) return Failure{"prologix: the serial device is missing; usage: " + std::string(kSerialUsage)};
  for (const auto& [key, value] : args.options)
    if (Result<void> applied = ApplyOption("prologix", key, value, c); !applied) return applied.failure();
  return c;
}

Result<PrologixConfig> PrologixBus::ParseTcp(std::string_view rest) {
  const BusArguments args = SplitBusArguments(rest);
  PrologixConfig c;
  c.transport = PrologixConfig::Transport::kTcp;
  c.settleMs = PrologixConfig::kTcpSettleMs;
  std::string_view endpoint = args.positional;
  std::optional<std::string_view> portText;
  bool malformed = false;
  if (!endpoint.empty() && endpoint.front() == '[') {
    // [v6 literal] or [v6 literal]:port
    const std::size_t close = endpoint.find(']');
    if (close == std::string_view::npos) {
      malformed = true;
    } else {
      // For "[::1]:99" close is 4, after is ":99", the port text "99" and the host "::1". With
      // nothing behind the bracket portText stays unset and the default port holds.
      const std::string_view after = endpoint.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') malformed = true;
        portText = after.substr(1);
      }
      endpoint = endpoint.substr(1, close - 1);
    }
  } else if (const std::size_t colon = endpoint.find(':');
             colon != std::string_view::npos && endpoint.find(':', colon + 1) == std::string_view::npos) {
    // Reached only with exactly one colon: "lab:99" gives host "lab" and port 99, while a bare
    // "fe80::1" has more than one and stays whole as the host, with the default port.
    portText = endpoint.substr(colon + 1);
    endpoint = endpoint.substr(0, colon);
  }
  c.host = std::string(endpoint);
  // Catches "[]:99" and ":99" too, whose host comes out empty.
  if (malformed || c.host.empty())
    return Failure{"prologix-tcp: the host is missing or malformed; usage: " + std::string(kTcpUsage)};
  // The number lands straight in c.port, so the range test reads the new value, and a 0 that
  // parses is still refused.
  if (portText && (!ParseWholeNumber(*portText, c.port) || c.port < 1 || c.port > 65535))
    return Failure{"prologix-tcp: port \"" + std::string(*portText) + "\" is not a number from 1 to 65535"};
  for (const auto& [key, value] : args.options)
    if (Result<void> applied = ApplyOption("prologix-tcp", key, value, c); !applied) return applied.failure();
  return c;
}

Result<std::unique_ptr<Bus>> PrologixBus::FromSerialArguments(std::string_view rest) {
  Result<PrologixConfig> c = ParseSerial(rest);
  if (!c) return c.failure();
  return std::unique_ptr<Bus>(std::make_unique<PrologixBus>(std::move(*c)));
}

Result<std::unique_ptr<Bus>> PrologixBus::FromTcpArguments(std::string_view rest) {
  Result<PrologixConfig> c = ParseTcp(rest);
  if (!c) return c.failure();
  return std::unique_ptr<Bus>(std::make_unique<PrologixBus>(std::move(*c)));
}

}  // namespace quorlin::gpib
