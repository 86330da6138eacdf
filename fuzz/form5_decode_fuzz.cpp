// DecodeForm5 on arbitrary replies, read as ReadDecodeInput says.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "analyzer/trace_decoding.h"

#include "fuzz_check.h"

namespace {

float LittleEndian(const std::uint8_t* p) {
  // Bytes 00 00 80 3F give 0x3F800000, which is 1.0f. Each byte is widened to 32 unsigned bits
  // before its shift, since a top byte of 0x80 or more would not fit a signed int.
  return std::bit_cast<float>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                              static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

using quorlin::fuzz::kUntouched;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  quorlin::fuzz::DecodeInput in;
  if (!quorlin::fuzz::ReadDecodeInput(bytes, size, in)) return 0;
  const std::size_t points = in.points;
  const std::size_t room = in.room;
  const std::string_view text = in.reply;
  // Unsigned bytes keep values from 0x80 up positive in the count arithmetic below.
  const auto* reply = reinterpret_cast<const std::uint8_t*>(text.data());

  std::vector<quorlin::Complex> out(room, kUntouched);
  const quorlin::DecodeResult result = quorlin::DecodeForm5(text, points, out);

  // Accepted only with "#A", the data's byte count in either order, and exactly that many bytes.
  const std::size_t want = points * quorlin::kForm5BytesPerPoint;
  // For 201 points the data takes 1608 bytes, 0x0648, so the count may arrive as 48 06 or as 06
  // 48. The size test comes first because the rest reads bytes 0 to 3.
  const bool headerFits = text.size() >= 4 && reply[0] == '#' && reply[1] == 'A' &&
                          ((reply[2] | static_cast<std::size_t>(reply[3]) << 8) == want ||
                           (reply[3] | static_cast<std::size_t>(reply[2]) << 8) == want);
  const bool roomFits = room >= points && text.size() >= quorlin::kForm5HeaderBytes;
  // The order of the branches is the order of precedence: no room or no whole header, then a wrong
  // header, then too few or too many data bytes.
  if (!roomFits) FUZZ_CHECK(result == quorlin::DecodeResult::kShort);
  else if (!headerFits) FUZZ_CHECK(result == quorlin::DecodeResult::kBadHeader);
  else if (text.size() < 4 + want) FUZZ_CHECK(result == quorlin::DecodeResult::kShort);
  else if (text.size() > 4 + want) FUZZ_CHECK(result == quorlin::DecodeResult::kLong);
  FUZZ_CHECK(result != quorlin::DecodeResult::kGarbled);  // binary data cannot be garbled, only non-finite
  if (result != quorlin::DecodeResult::kOk) {
    for (const quorlin::Complex& v : out) FUZZ_CHECK(v == kUntouched);
    // kNonFinite goes on like kOk, since it too requires a well-framed reply and an actual
    // non-finite value in it.
    if (result != quorlin::DecodeResult::kNonFinite) return 0;
  }
  FUZZ_CHECK(roomFits && headerFits && text.size() == 4 + want);
  bool nonFinite = false;
  for (std::size_t i = 0; i < points; ++i) {
    // Data starts after the 4 header bytes, 8 per point: point 0 has its parts at 4 and 8, point 1
    // at 12 and 16.
    const float re = LittleEndian(reply + 4 + 8 * i);
    const float im = LittleEndian(reply + 8 + 8 * i);
    if (!std::isfinite(re) || !std::isfinite(im)) nonFinite = true;
    if (result == quorlin::DecodeResult::kOk) {
      FUZZ_CHECK(std::isfinite(out[i].real) && std::isfinite(out[i].imag));
      FUZZ_CHECK(out[i].real == static_cast<double>(re) && out[i].imag == static_cast<double>(im));
    }
  }
  // This holds both ways: one infinity or NaN anywhere must be reported, and none may be reported
  // without one.
  FUZZ_CHECK(nonFinite == (result == quorlin::DecodeResult::kNonFinite));
  // Room beyond the count must stay unwritten even on success.
  for (std::size_t i = points; i < room; ++i) FUZZ_CHECK(out[i] == kUntouched);
  return 0;
}
