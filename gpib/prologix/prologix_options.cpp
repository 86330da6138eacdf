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

// Applies the options shared by both transports; false with error set.
bool ApplyOption(const std::string& scheme, const std::string& key, const std::string& value, PrologixConfig& c,
                 std::string& error) {
  int n = 0;
  const bool number = ParseWholeNumber(value, n) && n >= 0;
  const std::string where = scheme + ": " + key + "=" + value;
  if (key == "settle_ms" || key == "deadline_ms" ||
      (c.transport == PrologixConfig::Transport::kSerial && (key == "baud" || key == "reset_wait_ms"))) {
    if (!number) {
      error = where + ": a whole number of 0 or more is needed";
      return false;
    }
    if (key == "settle_ms") {
      c.settleMs = n;
    } else if (key == "deadline_ms") {
      c.deadlineMs = n;
    } else if (key == "reset_wait_ms") {
      c.resetWaitMs = n;
    } else {
      if (!SupportedBaud(n)) {
        error = where + ": unsupported baud rate";
        return false;
      }
      c.baud = n;
    }
    return true;
  }
  error = scheme + ": unknown option \"" + key + "\"; usage: " +
          std::string(c.transport == PrologixConfig::Transport::kSerial ? PrologixBus::kSerialUsage
                                                                        : PrologixBus::kTcpUsage);
  return false;
}

}  // namespace

std::optional<PrologixConfig> PrologixBus::ParseSerial(std::string_view rest, std::string& error) {
  const BusArguments args = SplitBusArguments(rest);
  PrologixConfig c;
  c.transport = PrologixConfig::Transport::kSerial;
  c.settleMs = PrologixConfig::kSerialSettleMs;
  c.device = args.positional;
  if (c.device.empty()) {
    error = "prologix: the serial device is missing; usage: " + std::string(kSerialUsage);
    return std::nullopt;
  }
  for (const auto& [key, value] : args.options)
    if (!ApplyOption("prologix", key, value, c, error)) return std::nullopt;
  return c;
}

std::optional<PrologixConfig> PrologixBus::ParseTcp(std::string_view rest, std::string& error) {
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
      const std::string_view after = endpoint.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') malformed = true;
        portText = after.substr(1);
      }
      endpoint = endpoint.substr(1, close - 1);
    }
  } else if (const std::size_t colon = endpoint.find(':');
             colon != std::string_view::npos && endpoint.find(':', colon + 1) == std::string_view::npos) {
    portText = endpoint.substr(colon + 1);
    endpoint = endpoint.substr(0, colon);
  }
  c.host = std::string(endpoint);
  if (malformed || c.host.empty()) {
    error = "prologix-tcp: the host is missing or malformed; usage: " + std::string(kTcpUsage);
    return std::nullopt;
  }
  if (portText && (!ParseWholeNumber(*portText, c.port) || c.port < 1 || c.port > 65535)) {
    error = "prologix-tcp: port \"" + std::string(*portText) + "\" is not a number from 1 to 65535";
    return std::nullopt;
  }
  for (const auto& [key, value] : args.options)
    if (!ApplyOption("prologix-tcp", key, value, c, error)) return std::nullopt;
  return c;
}

std::unique_ptr<Bus> PrologixBus::FromSerialArguments(std::string_view rest, std::string& error) {
  auto c = ParseSerial(rest, error);
  if (!c) return nullptr;
  return std::make_unique<PrologixBus>(std::move(*c));
}

std::unique_ptr<Bus> PrologixBus::FromTcpArguments(std::string_view rest, std::string& error) {
  auto c = ParseTcp(rest, error);
  if (!c) return nullptr;
  return std::make_unique<PrologixBus>(std::move(*c));
}

}  // namespace quorlin::gpib
