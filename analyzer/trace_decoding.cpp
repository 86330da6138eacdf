#include "analyzer/trace_decoding.h"

#include "base/number_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace quorlin {

namespace {

float LittleEndianFloat(const unsigned char* p) {
  const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return std::bit_cast<float>(bits);
}

}  // namespace

DecodeResult DecodeForm4(std::string_view reply, std::size_t points, std::span<Complex> out) {
  if (out.size() < points || reply.size() / kForm4BytesPerPoint < points) return DecodeResult::kShort;
  constexpr std::size_t kHalf = kForm4BytesPerPoint / 2;
  // A full trace is parsed once into the stack, so out stays untouched on a
  // failure; longer arrays are checked in a first pass instead.
  constexpr std::size_t kScratchPoints = 1601;
  float scratch[2 * kScratchPoints];
  const bool buffered = points <= kScratchPoints;
  bool finite = true;
  for (int pass = buffered ? 1 : 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < points; ++i) {
      // Each part is read within its own 25-byte field, so a garbled part
      // never borrows digits from the next one.
      const char* base = reply.data() + i * kForm4BytesPerPoint;
      const std::optional<float> re = ParseFloatPrefix(std::string_view(base, kHalf));
      const std::optional<float> im = ParseFloatPrefix(std::string_view(base + kHalf, kHalf));
      if (!re || !im) return DecodeResult::kGarbled;
      finite = finite && std::isfinite(*re) && std::isfinite(*im);
      if (buffered) {
        scratch[2 * i] = *re;
        scratch[2 * i + 1] = *im;
      } else if (pass == 1) {
        out[i] = {static_cast<double>(*re), static_cast<double>(*im)};
      }
    }
    if (!finite) return DecodeResult::kNonFinite;
  }
  if (buffered) {
    for (std::size_t i = 0; i < points; ++i) {
      out[i] = {static_cast<double>(scratch[2 * i]), static_cast<double>(scratch[2 * i + 1])};
    }
  }
  return DecodeResult::kOk;
}

DecodeResult DecodeForm5(std::string_view reply, std::size_t points, std::span<Complex> out) {
  if (out.size() < points || reply.size() < kForm5HeaderBytes ||
      (reply.size() - kForm5HeaderBytes) / kForm5BytesPerPoint < points) {
    return DecodeResult::kShort;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(reply.data()) + kForm5HeaderBytes;
  for (std::size_t i = 0; i < points; ++i) {
    const float re = LittleEndianFloat(data + i * kForm5BytesPerPoint);
    const float im = LittleEndianFloat(data + i * kForm5BytesPerPoint + 4);
    if (!std::isfinite(re) || !std::isfinite(im)) return DecodeResult::kNonFinite;
  }
  for (std::size_t i = 0; i < points; ++i) {
    out[i] = {static_cast<double>(LittleEndianFloat(data + i * kForm5BytesPerPoint)),
              static_cast<double>(LittleEndianFloat(data + i * kForm5BytesPerPoint + 4))};
  }
  return DecodeResult::kOk;
}

}  // namespace quorlin
