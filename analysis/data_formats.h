#pragma once
// The analyzer's two trace array formats, as the driver reads them and the
// simulated analyzer writes them.
//
//   FORM4: per point the real part right-aligned in a 24-byte field, ',',
//          the imaginary part the same way, '\n': 50 bytes a point.
//   FORM5: "#A", the data's byte count in 2 bytes, least significant first,
//          then per point two little-endian IEEE float32, real part first.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace quorlin {

// The layout a trace is transferred in, chosen per read.
enum class TraceFormat { kForm4, kForm5 };

inline constexpr std::size_t kForm4FieldBytes = 24;
inline constexpr std::size_t kForm4BytesPerPoint = 2 * kForm4FieldBytes + 2;  // with ',' and '\n'
inline constexpr std::size_t kForm5HeaderBytes = 4;                            // "#A" and the count
inline constexpr std::size_t kForm5CountOffset = 2;                            // where the count starts
inline constexpr std::size_t kForm5BytesPerPoint = 8;

// One FORM5 number: the little-endian float32 at p.
inline float Form5Float(const unsigned char* p) {
  const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return std::bit_cast<float>(bits);
}

}  // namespace quorlin
