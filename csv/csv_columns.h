#pragma once
// How a CSV table of a network names its columns: the frequency with its
// unit, then two columns for each S-parameter in one value format.
//
//   Frequency (GHz),S11 magnitude,S11 angle (deg),S21 magnitude,...
//   Frequency (Hz),S11 magnitude (dB),S11 angle (deg),...
//   Frequency (MHz),S11 real,S11 imaginary,...

#include <optional>
#include <string>
#include <string_view>

#include "analysis/sparams.h"
#include "analysis/value_format.h"
#include "base/frequency_units.h"

namespace quorlin {

struct CsvLayout {
  ValueFormat format = ValueFormat::kMagnitudeAngle;
  FrequencyUnit unit = kGigahertz;
  // Significant digits of every value; 0 writes the shortest text that
  // reads back as the same number. Frequencies keep at least 12.
  int digits = 0;
  bool operator==(const CsvLayout&) const = default;
};

// "Frequency (GHz)"
std::string CsvFrequencyColumn(FrequencyUnit unit);
// The unit a frequency column names, its words in any case; nullopt for
// another column.
std::optional<FrequencyUnit> ParseCsvFrequencyColumn(std::string_view name);

// "S21 magnitude (dB)" for part 0 of S21 in dB, "S21 angle (deg)" for part 1.
std::string CsvValueColumn(SparamIndex sparam, ValueFormat format, int part);

struct CsvValuePair {
  SparamIndex sparam = 0;
  ValueFormat format = ValueFormat::kMagnitudeAngle;
};
// The S-parameter and format two neighbouring columns name, their words in
// any case; nullopt unless they are the two parts of one pair.
std::optional<CsvValuePair> ParseCsvValuePair(std::string_view first, std::string_view second);

}  // namespace quorlin
