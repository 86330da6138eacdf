#pragma once
// A bus whose every answer comes from the fuzzer's input, so the driver's
// reply handling sees arbitrary bytes, counts and status words.
//
// Input layout:
//   8 bytes   failure mask: bit k set makes the k-th call other than ibrd
//             (ibdev, ibconfig, ibwrt, ibloc, ibonl; the first 64 only) fail
//             with ERR and the error code ENOL;
//   per ibrd  a control byte: bit 0 ERR, bit 1 TIMO, bit 2 END left clear,
//             bit 3 repeat mode, bits 4-7 the error code; then a 24-bit
//             little-endian reply length L; then, in repeat mode, a chunk
//             length K (1 byte, 0 means 1) and K bytes repeated up to L bytes
//             (a full 1601-point array from a short input), otherwise L bytes
//             (or what is left).
// Once the input is used up every read times out.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "gpib/bus.h"

namespace quorlin::fuzz {

class FuzzBus : public gpib::Bus {
 public:
  FuzzBus(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    for (int i = 0; i < 8; ++i) failMask_ |= static_cast<std::uint64_t>(Byte()) << (8 * i);
  }

  int ibdev(int, int, int, int, int, int) override {
    if (NextCallFails()) {
      SetStatus(gpib::ERR, gpib::EDVR, 0);
      return -1;
    }
    SetStatus(gpib::CMPL, 0, 0);
    return 16;
  }
  int ibconfig(int, int, int) override { return Plain(0); }
  int ibwrt(int, const void* data, long count) override {
    written_.assign(static_cast<const char*>(data), static_cast<std::size_t>(std::max(count, 0L)));
    return Plain(count);
  }
  int ibloc(int) override { return Plain(0); }
  int ibonl(int, int) override { return Plain(0); }

  int ibrd(int, void* buffer, long count) override {
    ++reads_;
    if (pos_ >= size_) return SetStatus(gpib::ERR | gpib::TIMO, gpib::EABO, 0);
    const std::uint8_t control = Byte();
    std::size_t length = Byte();
    length |= static_cast<std::size_t>(Byte()) << 8;
    length |= static_cast<std::size_t>(Byte()) << 16;
    const std::size_t room = static_cast<std::size_t>(std::max(count, 0L));
    auto* out = static_cast<char*>(buffer);
    std::size_t n = 0;
    if (control & 0x08) {
      const std::size_t chunk = std::max<std::size_t>(Byte(), 1);
      const std::size_t start = pos_;
      const std::size_t have = std::min(chunk, size_ - pos_);
      pos_ += have;
      n = have == 0 ? 0 : std::min(length, room);
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(data_[start + i % have]);
    } else {
      n = std::min({length, room, size_ - pos_});
      if (n > 0) std::memcpy(out, data_ + pos_, n);
      pos_ += std::min(length, size_ - pos_);
    }
    int ibsta = gpib::CMPL;
    if (control & 0x01) ibsta |= gpib::ERR;
    if (control & 0x02) ibsta |= gpib::TIMO;
    if (!(control & 0x04)) ibsta |= gpib::END;
    return SetStatus(ibsta, control >> 4, static_cast<long>(n));
  }

  // The bytes of the latest write.
  const std::string& written() const { return written_; }
  int reads() const { return reads_; }
  bool exhausted() const { return pos_ >= size_; }

 private:
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool NextCallFails() {
    const bool fails = calls_ < 64 && ((failMask_ >> calls_) & 1u) != 0;
    ++calls_;
    return fails;
  }
  int Plain(long count) {
    if (NextCallFails()) return SetStatus(gpib::ERR, gpib::ENOL, 0);
    return SetStatus(gpib::CMPL, 0, count);
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::uint64_t failMask_ = 0;
  int calls_ = 0;
  int reads_ = 0;
  std::string written_;
};

}  // namespace quorlin::fuzz
