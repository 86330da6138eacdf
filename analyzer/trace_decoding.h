#pragma once
// FORM4 and FORM5 trace arrays to complex values. Each number passes through
// a 32-bit float, as the analyzer measured it. Only the given bytes are read.

#include <cstddef>
#include <span>
#include <string_view>

#include "analysis/complex.h"

namespace quorlin {

inline constexpr std::size_t kForm4BytesPerPoint = 50;
inline constexpr std::size_t kForm5HeaderBytes = 4;
inline constexpr std::size_t kForm5BytesPerPoint = 8;

enum class DecodeResult {
  kOk,
  kShort,      // fewer bytes than the point count needs
  kGarbled,    // a FORM4 field that holds no number
  kNonFinite,  // NaN or infinity among the values
};

// FORM4: point i's real part starts at byte 50 i, its imaginary part at 50 i + 25.
// out must hold points values; it is written only when the result is kOk.
DecodeResult DecodeForm4(std::string_view reply, std::size_t points, std::span<Complex> out);
// FORM5: a 4-byte header (not inspected), then little-endian float32 pairs.
DecodeResult DecodeForm5(std::string_view reply, std::size_t points, std::span<Complex> out);

}  // namespace quorlin
