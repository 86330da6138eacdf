#pragma once
// The trace data arrays OUTPDATA sends, in the two formats the driver reads.
//
//   FORM4: per point the real part right-aligned in a 24-byte field, ',',
//          the imaginary part the same way, '\n': 50 bytes a point.
//   FORM5: "#A", the data's byte count in 2 bytes, least significant first,
//          then per point two little-endian IEEE float32, real part first.

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/complex.h"

namespace quorlin::sim {

enum class OutputFormat { kForm4, kForm5 };

inline constexpr std::size_t kForm4FieldBytes = 24;
inline constexpr std::size_t kForm4PointBytes = 2 * kForm4FieldBytes + 2;  // with ',' and '\n'
inline constexpr std::size_t kForm5HeaderBytes = 4;                         // "#A" and the count
inline constexpr std::size_t kForm5CountOffset = 2;                         // where the count starts
inline constexpr std::size_t kForm5PointBytes = 8;

std::string EncodeDataArray(OutputFormat format, const std::vector<Complex>& values);

// The bytes of an array of that many points, header included.
std::size_t DataArrayBytes(OutputFormat format, std::size_t points);

}  // namespace quorlin::sim
