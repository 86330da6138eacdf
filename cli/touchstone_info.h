#pragma once
// The report of quorlin-cli info: what a Touchstone file holds.

#include <string>

#include "analysis/marker_search.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::cli {

// A few lines: ports, points, frequency range, reference, format, comments,
// notices and, when s21Peak is given, the S21 peak with its -3 dB points and
// bandwidth. Every line ends with '\n'.
std::string FormatTouchstoneInfo(const TouchstoneData& data, const std::string& fileName,
                                 const MarkerRecord* s21Peak);

}  // namespace quorlin::cli
