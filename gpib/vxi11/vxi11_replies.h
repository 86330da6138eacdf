#pragma once
// What the replies of a VXI-11 gateway's core channel mean in NI-488.2
// terms: one table of the gateway's error codes, and the assembly of one
// ibrd out of device_read replies. Pure, so both can be fuzzed and tested
// without a network; the gateway side of quorlin-sim uses the same table.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gpib/bus.h"

namespace quorlin::gpib::vxi11 {

// The most one device_read asks for; a longer ibrd takes several.
constexpr std::size_t kMaxRequest = 1 << 20;

struct GatewayError {
  int code;               // VXI-11 Device_ErrorCode
  std::string_view name;  // "device not accessible"
  int ibsta;              // ERR, with TIMO for the timeouts
  int iberr;              // the NI-488.2 error users know for it
  int sysError;           // errno for the count when iberr is EDVR, else 0
};

// The row for a gateway error; codes outside the table get a row of their
// own naming ERR|EDVR with EPROTO.
GatewayError LookUpError(int code);
// "device not accessible (VXI-11 error 3)"; "VXI-11 error 99" for unknown codes.
std::string ErrorText(int code);
// The status a call ends with when the gateway answered code; the count is
// the bytes moved, or the row's errno after EDVR.
BusStatus StatusOfError(int code, long moved);

// One ibrd: feed it the replies to the requests it names until it has an
// outcome. It never writes beyond the buffer it was given.
class ReadAssembler {
 public:
  // termChar: the end-of-string byte when the read ends on it, else nullopt.
  ReadAssembler(char* buffer, std::size_t count, std::optional<char> termChar);

  // The requestSize of the next device_read.
  std::size_t NextRequest() const;
  // One decoded reply to the last request. The outcome once the read is
  // over (END on EOI or the end-of-string byte, the count reached, or the
  // gateway's error); nullopt when another request must follow. A reply
  // with more data than asked for is refused (ERR|EDVR, EPROTO) and nothing
  // of it is kept.
  std::optional<BusStatus> Take(int error, int reason, const char* data, std::size_t length);
  std::size_t received() const { return have_; }

 private:
  char* buffer_;
  std::size_t count_;
  std::optional<char> termChar_;
  std::size_t have_ = 0;
};

// The gateway's side: the error code a bus call's status stands for.
int ErrorOfStatus(const BusStatus& status);

}  // namespace quorlin::gpib::vxi11
