#include "analyzer/trace_decoding.h"

#include "analysis/sparams.h"
#include "base/number_text.h"

#include <cmath>

namespace quorlin {

DecodeResult DecodeForm4(std::string_view reply, std::size_t points, std::span<Complex> out) {
  if (out.size() < points || reply.size() / kForm4BytesPerPoint < points) return DecodeResult::kShort;
  if (reply.size() != points * kForm4BytesPerPoint) return DecodeResult::kLong;
  constexpr std::size_t kHalf = kForm4BytesPerPoint / 2;
  // A full trace is parsed once into the stack, so out stays untouched on a
  // failure; longer arrays are checked in a first pass instead.
  constexpr std::size_t kScratchPoints = kMaxPoints;
  float scratch[2 * kScratchPoints];
  const bool buffered = points <= kScratchPoints;
  bool finite = true;
  for (int pass = buffered ? 1 : 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < points; ++i) {
      // The separators pin every field in place: a byte lost or added
      // anywhere shifts them, and a damaged digit leaves a field that is no
      // longer one number.
      const char* base = reply.data() + i * kForm4BytesPerPoint;
      if (base[kForm4FieldBytes] != ',' || base[kForm4BytesPerPoint - 1] != '\n') return DecodeResult::kGarbled;
      float re = 0;
      float im = 0;
      if (!ParseFloatField(std::string_view(base, kForm4FieldBytes), re) ||
          !ParseFloatField(std::string_view(base + kHalf, kForm4FieldBytes), im))
        return DecodeResult::kGarbled;
      finite = finite && std::isfinite(re) && std::isfinite(im);
      if (buffered) {
        scratch[2 * i] = re;
        scratch[2 * i + 1] = im;
      } else if (pass == 1) {
        out[i] = {static_cast<double>(re), static_cast<double>(im)};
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
  if (out.size() < points || reply.size() < kForm5HeaderBytes) return DecodeResult::kShort;
  // The simulated analyzer sends the count least significant byte first.
  const auto* header = reinterpret_cast<const unsigned char*>(reply.data());
  const std::size_t lsbFirst = header[2] | static_cast<std::size_t>(header[3]) << 8;
  const std::size_t msbFirst = header[3] | static_cast<std::size_t>(header[2]) << 8;
  const std::size_t bytes = points * kForm5BytesPerPoint;
  if (header[0] != '#' || header[1] != 'A' || (lsbFirst != bytes && msbFirst != bytes)) return DecodeResult::kBadHeader;
  if (reply.size() - kForm5HeaderBytes < bytes) return DecodeResult::kShort;
  if (reply.size() - kForm5HeaderBytes > bytes) return DecodeResult::kLong;
  const auto* data = reinterpret_cast<const unsigned char*>(reply.data()) + kForm5HeaderBytes;
  for (std::size_t i = 0; i < points; ++i) {
    const float re = Form5Float(data + i * kForm5BytesPerPoint);
    const float im = Form5Float(data + i * kForm5BytesPerPoint + 4);
    if (!std::isfinite(re) || !std::isfinite(im)) return DecodeResult::kNonFinite;
  }
  for (std::size_t i = 0; i < points; ++i) {
    out[i] = {static_cast<double>(Form5Float(data + i * kForm5BytesPerPoint)),
              static_cast<double>(Form5Float(data + i * kForm5BytesPerPoint + 4))};
  }
  return DecodeResult::kOk;
}

}  // namespace quorlin
