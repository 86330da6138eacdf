#pragma once
// The trace data arrays OUTPDATA sends, in the two formats the driver reads
// (see analysis/data_formats.h), and the arrays the analyzer is sent.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/complex.h"
#include "analysis/data_formats.h"

namespace quorlin::sim {

enum class OutputFormat { kForm4, kForm5 };

std::string EncodeDataArray(OutputFormat format, const std::vector<Complex>& values);

// The bytes of an array of that many points, header included.
std::size_t DataArrayBytes(OutputFormat format, std::size_t points);

// An array sent to the analyzer: FORM5 the bytes after the block header
// (8 a point: two 32-bit floats, least significant byte first); FORM4 text
// of numbers separated by ',' and nothing else, real and imaginary parts
// in turn. nullopt for a blank, a field that is not one finite number, or
// an odd count of numbers.
std::optional<std::vector<Complex>> DecodeInputArray(OutputFormat format, std::string_view data);

}  // namespace quorlin::sim
