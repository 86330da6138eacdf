// One ibrd of the vxi11 backend assembled from device_read replies that the
// input spells in XDR, decoded as the backend decodes them (the generated
// decoder of our protocol definition): whatever the gateway sends, nothing
// lands beyond the buffer, the count never exceeds what was asked for, and
// a read ends once the buffer is full.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "fuzz/fuzz_check.h"
#include "gpib/status.h"
#include "gpib/vxi11/vxi11_replies.h"
#include "vxi11_rpc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t count = 1 + (data[0] | static_cast<std::size_t>(data[1]) << 8) % 4096;
  const std::optional<char> term = data[2] & 1 ? std::optional(static_cast<char>(data[2] >> 1)) : std::nullopt;
  // One byte past the buffer, to see that it stays untouched.
  auto buffer = std::make_unique<char[]>(count + 1);
  buffer[count] = 0x5A;
  quorlin::gpib::vxi11::ReadAssembler read(buffer.get(), count, term);

  std::unique_ptr<char[]> wire(new char[size - 3 + 1]);
  std::memcpy(wire.get(), data + 3, size - 3);
  XDR x;
  xdrmem_create(&x, wire.get(), static_cast<u_int>(size - 3), XDR_DECODE);
  std::optional<quorlin::gpib::BusStatus> outcome;
  while (!outcome) {
    const std::size_t asked = read.NextRequest();
    FUZZ_CHECK(asked > 0 && asked <= count - read.received());
    Device_ReadResp reply{};
    if (!xdr_Device_ReadResp(&x, &reply)) {
      xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&reply));
      break;
    }
    const std::size_t before = read.received();
    outcome = read.Take(reply.error, reply.reason, reply.data.data_val, reply.data.data_len);
    if (reply.data.data_len <= asked && reply.data.data_len > 0)
      FUZZ_CHECK(std::memcmp(buffer.get() + before, reply.data.data_val, reply.data.data_len) == 0);
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&reply));
  }
  FUZZ_CHECK(buffer[count] == 0x5A);
  FUZZ_CHECK(read.received() <= count);
  if (outcome) {
    const bool edvr = (outcome->ibsta & quorlin::gpib::ERR) && outcome->iberr == quorlin::gpib::EDVR;
    if (!edvr) FUZZ_CHECK(static_cast<std::size_t>(outcome->ibcntl) == read.received());
    if (!(outcome->ibsta & quorlin::gpib::ERR)) FUZZ_CHECK(outcome->ibsta & quorlin::gpib::CMPL);
  } else {
    FUZZ_CHECK(read.received() < count);  // a full buffer always ends the read
  }
  return 0;
}
