#pragma once
// A network as a CSV table for spreadsheets and scripts (RFC 4180): one
// header row naming every column with its unit, then one row per frequency,
// fields separated by ',', '.' decimals whatever the locale, CR LF lines.

#include <string>
#include <vector>

#include "analysis/two_port.h"
#include "base/result.h"
#include "csv/csv_columns.h"

namespace quorlin {

// comments, one "#TEXT" line each (line breaks inside as blanks), come
// before the header row; none is written for an empty list. The frequency
// column is in layout.unit, then S11 (one port) or S11, S21, S12, S22, two
// columns each in layout.format. A trace slot that is empty is written as
// one never measured (zeros). A table has no place for the reference
// impedance and is read as 50 ohms, so another z0 is refused ("error
// writing file: ...").
Result<std::string> FormatCsv(const TwoPort& data, const std::vector<std::string>& comments,
                              const CsvLayout& layout);

}  // namespace quorlin
