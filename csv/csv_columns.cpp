/*
 * Builds the header names of a CSV network table and recognises them when read. Value columns are
 * recognised by comparing them with the names the builder makes, so a change to the word table
 * alters writing and reading together. The frequency column is taken apart instead, which allows
 * blanks around its unit.
 */
#include "csv/csv_columns.h"

#include "base/text.h"

namespace quorlin {

namespace {

constexpr std::string_view kFrequency = "Frequency";

struct FormatWords {
  ValueFormat format;
  std::string_view parts[2];
};
constexpr FormatWords kFormatWords[] = {
    {ValueFormat::kMagnitudeAngle, {"magnitude", "angle (deg)"}},
    {ValueFormat::kDbAngle, {"magnitude (dB)", "angle (deg)"}},
    {ValueFormat::kRealImaginary, {"real", "imaginary"}},
};

}  // namespace

std::string CsvFrequencyColumn(FrequencyUnit unit) {
  std::string name(kFrequency);
  name += " (";
  name += unit.name;
  name += ')';
  return name;
}

std::optional<FrequencyUnit> ParseCsvFrequencyColumn(std::string_view name) {
  if (name.size() < kFrequency.size() || !EqualsNoCase(name.substr(0, kFrequency.size()), kFrequency))
    return std::nullopt;
  std::string_view unit = TrimLeadingBlanks(name.substr(kFrequency.size()));
  // The size test comes first because front() and back() need a character. "Frequency( ghz )"
  // passes and gives GHz; text after the ')' is refused.
  if (unit.size() < 2 || unit.front() != '(' || unit.back() != ')') return std::nullopt;
  unit = TrimBlanks(unit.substr(1, unit.size() - 2));
  for (const FrequencyUnit& known : kFrequencyUnits)
    if (EqualsNoCase(unit, known.name)) return known;
  return std::nullopt;
}

std::string CsvValueColumn(SparamIndex sparam, ValueFormat format, int part) {
  std::string name(kSparamNames[static_cast<std::size_t>(sparam)]);
  for (const FormatWords& words : kFormatWords) {
    if (words.format != format) continue;
    name += ' ';
    // part must be 0 or 1, the two entries of parts.
    name += words.parts[part];
  }
  return name;
}

std::optional<CsvValuePair> ParseCsvValuePair(std::string_view first, std::string_view second) {
  for (SparamIndex s = 0; s < kSparamCount; ++s) {
    for (const FormatWords& words : kFormatWords) {
      // Both names must fit the same format and S-parameter. "angle (deg)" ends two formats, so it
      // is the first column that tells them apart; swapped columns match nothing.
      if (EqualsNoCase(first, CsvValueColumn(s, words.format, 0)) &&
          EqualsNoCase(second, CsvValueColumn(s, words.format, 1)))
        return CsvValuePair{s, words.format};
    }
  }
  return std::nullopt;
}

}  // namespace quorlin
