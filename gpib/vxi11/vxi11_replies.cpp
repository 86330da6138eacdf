/*
 * Translates between the gateway's error codes and NI-488.2 status, and builds one read out of
 * several device_read replies. From code to status, everything goes through the rows of kErrors.
 * ReadAssembler is used in turns, NextRequest for the size to ask and Take for the reply, until
 * Take returns a status. ErrorOfStatus goes the other way by rules of its own, without the table.
 */
#include "gpib/vxi11/vxi11_replies.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gpib/status.h"
#include "vxi11_rpc.h"

namespace quorlin::gpib::vxi11 {

namespace {

constexpr GatewayError kErrors[] = {
    {VXI11_NO_ERROR, "no error", CMPL, 0, 0},
    {VXI11_SYNTAX_ERROR, "syntax error", ERR, EARG, 0},
    {VXI11_DEVICE_NOT_ACCESSIBLE, "device not accessible", ERR, ENOL, 0},
    {VXI11_INVALID_LINK, "invalid link identifier", ERR, EDVR, EBADF},
    {VXI11_PARAMETER_ERROR, "parameter error", ERR, EARG, 0},
    {VXI11_CHANNEL_NOT_ESTABLISHED, "channel not established", ERR, EDVR, ENOTCONN},
    {VXI11_OPERATION_NOT_SUPPORTED, "operation not supported", ERR, ECAP, 0},
    {VXI11_OUT_OF_RESOURCES, "out of resources", ERR, EDVR, ENOMEM},
    // We wait lock_timeout for a lock another link holds: this is its expiry.
    {VXI11_DEVICE_LOCKED, "device locked by another link", ERR | TIMO, EABO, 0},
    {VXI11_NO_LOCK_HELD, "no lock held by this link", ERR, EDVR, EPERM},
    {VXI11_IO_TIMEOUT, "I/O timeout", ERR | TIMO, EABO, 0},
    {VXI11_IO_ERROR, "I/O error", ERR, EDVR, EIO},
    {VXI11_INVALID_ADDRESS, "invalid address", ERR, EARG, 0},
    {VXI11_ABORT, "abort", ERR, EABO, 0},
    {VXI11_CHANNEL_ALREADY_ESTABLISHED, "channel already established", ERR, EDVR, EISCONN},
};

}  // namespace

GatewayError LookUpError(int code) {
  for (const GatewayError& e : kErrors)
    if (e.code == code) return e;
  return {code, "", ERR, EDVR, EPROTO};
}

std::string ErrorText(int code) {
  const GatewayError e = LookUpError(code);
  std::string text = "VXI-11 error " + std::to_string(code);
  if (e.name.empty()) return text;
  return std::string(e.name) + " (" + text + ")";
}

BusStatus StatusOfError(int code, long moved) {
  const GatewayError e = LookUpError(code);
  // With ERR and EDVR the count carries the row's errno, so an unknown code 99 gives EPROTO
  // whatever moved was; an I/O timeout after 12 bytes keeps 12. ERR is tested too because EDVR is
  // 0 in NI-488.2, the same iberr as in the no-error row.
  return {e.ibsta, e.iberr, e.iberr == EDVR && (e.ibsta & ERR) ? e.sysError : moved};
}

ReadAssembler::ReadAssembler(char* buffer, std::size_t count, std::optional<char> termChar)
    : buffer_(buffer), count_(count), termChar_(termChar) {}

// Take never lets have_ pass count_, so the difference cannot wrap. With full replies a count of
// 2500000 is asked for as 1048576, 1048576 and 402848.
std::size_t ReadAssembler::NextRequest() const { return std::min(count_ - have_, kMaxRequest); }

std::optional<BusStatus> ReadAssembler::Take(int error, int reason, const char* data, std::size_t length) {
  if (length > NextRequest()) return BusStatus{ERR, EDVR, EPROTO};
  if (length > 0) std::memcpy(buffer_ + have_, data, length);
  have_ += length;
  const long moved = static_cast<long>(have_);
  // The data is stored before the error is looked at, so a read that times out midway still counts
  // the bytes that came with the error.
  if (error != VXI11_NO_ERROR) return StatusOfError(error, moved);
  const bool atTerm = termChar_ && (reason & VXI11_REASON_CHR) != 0 && have_ > 0 && buffer_[have_ - 1] == *termChar_;
  // Tested before the count, so a reply that fills the buffer exactly and ends the message still
  // reports END.
  if ((reason & VXI11_REASON_END) != 0 || atTerm) return BusStatus{CMPL | END, 0, moved};
  if (have_ == count_) return BusStatus{CMPL, 0, moved};
  return std::nullopt;
}

int ErrorOfStatus(const BusStatus& status) {
  if ((status.ibsta & ERR) == 0) return VXI11_NO_ERROR;
  // The way back loses detail: a locked device and an abort, both EABO, come out as an I/O
  // timeout.
  if ((status.ibsta & TIMO) != 0 || status.iberr == EABO) return VXI11_IO_TIMEOUT;
  switch (status.iberr) {
    case ENOL:
      return VXI11_DEVICE_NOT_ACCESSIBLE;
    case EARG:
      return VXI11_PARAMETER_ERROR;
    case ECAP:
      return VXI11_OPERATION_NOT_SUPPORTED;
    default:
      return VXI11_IO_ERROR;
  }
}

}  // namespace quorlin::gpib::vxi11
