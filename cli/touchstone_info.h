#pragma once
// The report of quorlin-cli info: what a Touchstone file holds.

#include <string>

#include "analysis/marker_search.h"
#include "cli/json_output.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::cli {

// A few lines: ports, points, frequency range, reference, format, comments,
// notices and, when s21Peak is given, the S21 peak with its -3 dB points and
// bandwidth. Every line ends with '\n'.
std::string FormatTouchstoneInfo(const TouchstoneData& data, const std::string& fileName,
                                 const MarkerRecord* s21Peak);

// The same as one object for info --json (keys in the README); data null
// for a file that could not be read, every value null then and failure in
// "failures".
Json TouchstoneInfoJson(const TouchstoneData* data, const std::string& fileName, const MarkerRecord* s21Peak,
                        const std::vector<Failure>& failures);

}  // namespace quorlin::cli
