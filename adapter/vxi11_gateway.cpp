#include "adapter/vxi11_gateway.h"

#include <chrono>

#include "base/text.h"
#include "base/whole_number.h"
#include "gpib/status.h"
#include "gpib/timeout.h"
#include "gpib/vxi11/vxi11_replies.h"
#include "vxi11_rpc.h"

namespace quorlin::adapter {

namespace {

constexpr int kAnalyzerAddress = 16;

int TimeoutCode(unsigned ms) { return gpib::TimeoutCodeAtLeast(std::chrono::milliseconds(ms)); }

}  // namespace

std::optional<GpibAddress> Vxi11Gateway::AddressOf(std::string_view name, int& error) {
  const std::string lower = ToLower(name);
  if (lower == "inst0") return GpibAddress{kAnalyzerAddress, 0};
  constexpr std::string_view kInterface = "gpib0,";
  if (lower.rfind(kInterface, 0) != 0) {
    error = VXI11_DEVICE_NOT_ACCESSIBLE;
    return std::nullopt;
  }
  const std::string_view rest = std::string_view(lower).substr(kInterface.size());
  const std::size_t comma = rest.find(',');
  int pad = 0;
  int sad = -1;
  if (!ParseWholeNumber(rest.substr(0, comma), pad) ||
      (comma != std::string_view::npos && !ParseWholeNumber(rest.substr(comma + 1), sad))) {
    error = VXI11_DEVICE_NOT_ACCESSIBLE;
    return std::nullopt;
  }
  if (pad < 0 || pad > 30 || (comma != std::string_view::npos && (sad < 0 || sad > 30))) {
    error = VXI11_INVALID_ADDRESS;
    return std::nullopt;
  }
  return GpibAddress{pad, sad < 0 ? 0 : 0x60 + sad};
}

void Vxi11Gateway::SetTimeout(int lid, unsigned ms) { bus_.ibconfig(lid, gpib::IbcTMO, TimeoutCode(ms)); }

Vxi11Gateway::LinkResult Vxi11Gateway::CreateLink(std::string_view name, unsigned lockTimeoutMs) {
  int error = 0;
  const auto address = AddressOf(name, error);
  if (!address) return {error, 0};
  if (links_.size() >= kMaxLinks) return {VXI11_OUT_OF_RESOURCES, 0};
  const int ud = bus_.ibdev(0, address->pad, address->sad, TimeoutCode(lockTimeoutMs), 1, 0);
  if (ud < 0) return {gpib::vxi11::ErrorOfStatus(bus_.status()), 0};
  links_[ud] = *address;
  return {VXI11_NO_ERROR, ud};
}

Vxi11Gateway::WriteResult Vxi11Gateway::Write(int lid, std::string_view data, bool end, unsigned ioTimeoutMs) {
  if (!Known(lid)) return {VXI11_INVALID_LINK, 0};
  SetTimeout(lid, ioTimeoutMs);
  bus_.ibconfig(lid, gpib::IbcEOT, end ? 1 : 0);
  bus_.ibwrt(lid, data.data(), static_cast<long>(data.size()));
  const gpib::BusStatus& s = bus_.status();
  const int error = gpib::vxi11::ErrorOfStatus(s);
  const bool counted = !(s.ibsta & gpib::ERR) || s.iberr != gpib::EDVR;
  return {error, counted ? static_cast<std::size_t>(s.ibcntl) : 0};
}

Vxi11Gateway::ReadResult Vxi11Gateway::Read(int lid, char* out, std::size_t room, std::optional<char> termChar,
                                            unsigned ioTimeoutMs) {
  ReadResult result;
  if (!Known(lid)) {
    result.error = VXI11_INVALID_LINK;
    return result;
  }
  SetTimeout(lid, ioTimeoutMs);
  bus_.ibconfig(lid, gpib::IbcEOSrd, termChar ? 1 : 0);
  if (termChar) {
    bus_.ibconfig(lid, gpib::IbcEOSchar, static_cast<unsigned char>(*termChar));
    bus_.ibconfig(lid, gpib::IbcEOScmp, 1);
  }
  bus_.ibrd(lid, out, static_cast<long>(room));
  const gpib::BusStatus& s = bus_.status();
  const bool counted = !(s.ibsta & gpib::ERR) || s.iberr != gpib::EDVR;
  result.size = counted ? std::min(static_cast<std::size_t>(s.ibcntl), room) : 0;
  result.error = gpib::vxi11::ErrorOfStatus(s);
  if (s.ibsta & gpib::END) {
    const bool atTerm = termChar && result.size > 0 && out[result.size - 1] == *termChar;
    result.reason = atTerm ? VXI11_REASON_CHR : VXI11_REASON_END;
  } else if (result.size == room) {
    result.reason = VXI11_REASON_REQCNT;
  }
  return result;
}

int Vxi11Gateway::Local(int lid) {
  if (!Known(lid)) return VXI11_INVALID_LINK;
  bus_.ibloc(lid);
  return gpib::vxi11::ErrorOfStatus(bus_.status());
}

int Vxi11Gateway::DestroyLink(int lid) {
  if (!Known(lid)) return VXI11_INVALID_LINK;
  links_.erase(lid);
  bus_.ibonl(lid, 0);
  return VXI11_NO_ERROR;
}

}  // namespace quorlin::adapter
