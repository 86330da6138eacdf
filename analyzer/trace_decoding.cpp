#include "analyzer/trace_decoding.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace quorlin {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One number as "%f" reads it into a float: blanks and one sign skipped, the
// longest decimal prefix taken. Values beyond float range become +-inf and
// tiny ones zero, as the C library would give them.
std::optional<float> ParseField(const char* first, const char* last) {
  while (first != last && IsBlank(*first)) ++first;
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  // from_chars takes a '-' of its own; a second sign is no number to "%f".
  if (first == last || *first == '+' || *first == '-') return std::nullopt;
  float value = 0.0f;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Only a field holding an exponent gets here: its sign tells overflow from underflow.
    bool tiny = false;
    for (const char* p = first; p != end; ++p) {
      if ((*p == 'e' || *p == 'E') && p + 1 != end && p[1] == '-') tiny = true;
    }
    value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
  }
  return negative ? -value : value;
}

float LittleEndianFloat(const unsigned char* p) {
  const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return std::bit_cast<float>(bits);
}

}  // namespace

DecodeResult DecodeForm4(std::string_view reply, std::size_t points, std::span<Complex> out) {
  if (out.size() < points || reply.size() / kForm4BytesPerPoint < points) return DecodeResult::kShort;
  constexpr std::size_t kHalf = kForm4BytesPerPoint / 2;
  bool finite = true;
  // Two passes keep out untouched on a failure without a scratch array.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < points; ++i) {
      // Each part is read within its own 25-byte field, so a garbled part
      // never borrows digits from the next one.
      const char* base = reply.data() + i * kForm4BytesPerPoint;
      const std::optional<float> re = ParseField(base, base + kHalf);
      const std::optional<float> im = ParseField(base + kHalf, base + kForm4BytesPerPoint);
      if (pass == 0) {
        if (!re || !im) return DecodeResult::kGarbled;
        finite = finite && std::isfinite(*re) && std::isfinite(*im);
      } else {
        out[i] = {static_cast<double>(*re), static_cast<double>(*im)};
      }
    }
    if (!finite) return DecodeResult::kNonFinite;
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
