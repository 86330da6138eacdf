#pragma once
// FORM4 and FORM5 trace arrays to complex values. Each number passes through
// a 32-bit float, as the analyzer measured it. Only the given bytes are read,
// and they must be exactly one array of the point count: a longer or shorter
// reply is a different sweep, not this one.

#include <cstddef>
#include <span>
#include <string_view>

#include "analysis/complex.h"
#include "analysis/data_formats.h"

namespace quorlin {

enum class DecodeResult {
  kOk,
  kShort,      // fewer bytes than the point count needs
  kLong,       // more bytes than the point count needs
  kGarbled,    // FORM4: a field that is not one number between blanks, or a missing ',' or line feed
  kBadHeader,  // FORM5: no "#A", or a byte count other than the point count's
  kNonFinite,  // NaN or infinity among the values
};

// FORM4: exactly 50 bytes a point: the real part in bytes 0-23, ',' in 24,
// the imaginary part in 25-48, '\n' in 49, each field one number with only
// blanks around it. out must hold points values; it is written only when
// the result is kOk.
DecodeResult DecodeForm4(std::string_view reply, std::size_t points, std::span<Complex> out);
// FORM5: "#A", the data's byte count (8 x points) in two bytes, then
// little-endian float32 pairs, real part first. Instruments of this family
// differ in the count's byte order, so either order is taken.
DecodeResult DecodeForm5(std::string_view reply, std::size_t points, std::span<Complex> out);

}  // namespace quorlin
