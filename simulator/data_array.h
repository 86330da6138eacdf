#pragma once
// The trace data arrays OUTPDATA sends, in the two formats the driver reads
// (see analysis/data_formats.h).

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/complex.h"
#include "analysis/data_formats.h"

namespace quorlin::sim {

enum class OutputFormat { kForm4, kForm5 };

std::string EncodeDataArray(OutputFormat format, const std::vector<Complex>& values);

// The bytes of an array of that many points, header included.
std::size_t DataArrayBytes(OutputFormat format, std::size_t points);

}  // namespace quorlin::sim
