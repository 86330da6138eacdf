#pragma once
// The report of quorlin-cli info: what a network file holds.

#include <string>

#include "analysis/marker_search.h"
#include "cli/json_output.h"
#include "files/network_file.h"

namespace quorlin::cli {

// A few lines: ports, points, frequency range, reference, format (the
// file's layout), comments, what else the file said, notices and, when s21Peak is given, the S21 peak with its -3 dB points and
// bandwidth. Every line ends with '\n'.
std::string FormatTouchstoneInfo(const NetworkFile& data, const std::string& fileName,
                                 const MarkerRecord* s21Peak);

// The same as one object for info --json (keys in the README); data null
// for a file that could not be read, every value null then and failure in
// "failures". touchstone_version is null for a CSV table or a CITIfile,
// format null for a CITIfile mixing forms.
Json TouchstoneInfoJson(const NetworkFile* data, const std::string& fileName, const MarkerRecord* s21Peak,
                        const std::vector<Failure>& failures);

}  // namespace quorlin::cli
