#pragma once
// Reads the CSV tables FormatCsv writes, and the same table from another
// program: '#' comment lines, one header row naming the columns as
// csv_columns.h does (any case, any order of the S-parameters, each field
// optionally in double quotes), then one row of numbers per frequency.
// Refusals name the file and the line; nothing is thrown.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/two_port.h"
#include "base/result.h"
#include "base/text_reading.h"
#include "csv/csv_columns.h"

namespace quorlin {

// The network (ports 1 or 2, frequencies strictly increasing, S11 alone or
// all four traces, z0 50 ohms, which a table does not say) and its columns.
struct CsvData : TwoPort {
  CsvLayout layout;  // the unit and the format as read; digits 0
  // The text after '#' of each comment line, up to limits.maxComments.
  std::vector<std::string> comments;
  std::vector<std::string> notices;
};

// One pair of columns per S-parameter: S11 alone is a one-port table, all
// four a two-port one; the pairs share one format. Every row has as many
// fields as the header; blank lines are skipped; CR LF or LF.
Result<CsvData> ReadCsv(std::string_view text, std::string_view fileName, const ReadLimits& limits = {});
Result<CsvData> ReadCsvFile(const std::string& path, const ReadLimits& limits = {});

}  // namespace quorlin
