/*
 * Parses CSV text into a network in one pass. Blank lines are skipped, '#' lines are kept as
 * comments, the first other line is taken as the header, and the lines after it are rows. The
 * header fixes the unit, the value format, the column count and the order of the S-parameters, on
 * which every row relies. A failing step stores its refusal in error_ and returns false, which
 * ends the run at the first fault. A reader serves one Run, since the result is moved out of it.
 */
#include "csv/csv_reader.h"

#include <array>
#include <cmath>

#include "base/text.h"

namespace quorlin {

namespace {

// A field with the blanks around it and one pair of double quotes removed.
std::string_view Unquoted(std::string_view field) {
  field = TrimBlanks(field, kFieldBlanks);
  // Two characters at least, or a lone quote would count as both the opening and the closing one.
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
  return field;
}

// The comma-separated fields of a line.
std::vector<std::string_view> SplitFields(std::string_view line) {
  // There is at least one field, even for empty text, so front() and fields[0] are valid for
  // callers. "a,,b" gives three fields and "a," gives two, the last one empty.
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(Unquoted(line.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

class CsvReader {
 public:
  CsvReader(std::string_view fileName, const ReadLimits& limits) : fileName_(fileName), limits_(limits) {}

  Result<CsvData> Run(std::string_view text) {
    if (const Result<void> size = CheckTextSize(text, fileName_, limits_); !size) return size.failure();
    TextLines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
      // Two views of the line: left keeps the trailing blanks for a comment, body drops them for
      // everything else.
      const std::string_view left = TrimLeadingBlanks(line, kFieldBlanks);
      const std::string_view body = TrimBlanks(left, kFieldBlanks);
      if (body.empty()) continue;
      if (body.front() == '#') {
        Comment(left.substr(1), lines.number());  // with its trailing blanks, as written
        continue;
      }
      const bool done = haveHeader_ ? Row(body, lines.number()) : Header(body, lines.number());
      if (!done) return Failure{error_};
    }
    if (!haveHeader_) return Failure{Refusal(fileName_, lines.number(), "no header row (Frequency (UNIT),...)")};
    if (data_.frequencies.empty()) return Failure{Refusal(fileName_, lines.number(), "no data rows")};
    // Has to come before the move, as it adds to the notices inside data_.
    comments_.TellDropped(fileName_, data_.notices);
    return std::move(data_);
  }

 private:
  // Returns false so that a caller can record the reason and leave in one statement.
  bool Fail(std::size_t line, const std::string& reason) {
    error_ = Refusal(fileName_, line, reason);
    return false;
  }

  void Comment(std::string_view text, std::size_t line) { comments_.Keep(text, line, data_.comments); }

  bool Header(std::string_view text, std::size_t line) {
    const std::vector<std::string_view> names = SplitFields(text);
    const auto unit = ParseCsvFrequencyColumn(names.front());
    if (!unit) return Fail(line, "the first column must be Frequency (Hz|kHz|MHz|GHz), not " + Quoted(names.front()));
    data_.layout.unit = *unit;
    // 9 is the frequency plus two columns for each of the four S-parameters.
    if (names.size() != 3 && names.size() != 1 + 2 * kSparamCount) {
      return Fail(line, "expected 3 columns (one port) or 9 (two ports), got " + CountText(names.size()));
    }
    std::array<bool, kSparamCount> seen{};
    // Steps through the pairs at 1, 3, 5 and 7. Indexes count from 0 and the messages from 1, so
    // the pair at 3 is reported as columns 4 and 5.
    for (std::size_t column = 1; column + 1 < names.size(); column += 2) {
      const auto pair = ParseCsvValuePair(names[column], names[column + 1]);
      if (!pair) {
        return Fail(line, "columns " + CountText(column + 1) + " and " + CountText(column + 2) +
                              " name no S-parameter pair: " + Quoted(names[column]) + ", " +
                              Quoted(names[column + 1]));
      }
      // The first pair sets the format that the later ones are held to.
      if (column == 1) data_.layout.format = pair->format;
      if (pair->format != data_.layout.format)
        return Fail(line, "column " + CountText(column + 1) + " is in another value format than column 2");
      // With exactly four pairs and none repeated, all four S-parameters must be there, so no
      // separate test for a missing one is needed.
      if (seen[static_cast<std::size_t>(pair->sparam)]) return Fail(line, "a second pair of columns for " + Quoted(names[column]));
      seen[static_cast<std::size_t>(pair->sparam)] = true;
      slots_.push_back(pair->sparam);
    }
    if (names.size() == 3 && slots_.front() != kS11) return Fail(line, "a one-port table holds S11");
    data_.ports = names.size() == 3 ? 1 : 2;
    columns_ = names.size();
    haveHeader_ = true;
    return true;
  }

  // shift is a power of ten applied while parsing: "1.5" in a GHz column arrives as 1.5e9. Values
  // use the default of 0.
  bool Number(std::string_view field, std::size_t line, double& out, int shift = 0) {
    const NumberStatus status = ParseNumber(field, out, shift);
    return status == NumberStatus::kOk || Fail(line, NumberProblem(status, field));
  }

  // Checks the whole row before storing any of it, so the frequencies and the traces in use keep
  // the same length.
  bool Row(std::string_view text, std::size_t line) {
    const std::vector<std::string_view> fields = SplitFields(text);
    if (fields.size() != columns_)
      return Fail(line, "expected " + CountText(columns_) + " fields, got " + CountText(fields.size()));
    if (data_.frequencies.size() >= limits_.maxPoints)
      return Fail(line, "more than " + CountText(limits_.maxPoints) + " points");
    double hz = 0;
    if (!Number(fields[0], line, hz, data_.layout.unit.powerOfTen)) return false;
    if (hz < 0) return Fail(line, "negative frequency " + Quoted(fields[0]));
    // Written as a negated "above", which refuses an equal frequency as well as a lower one.
    if (!data_.frequencies.empty() && !(hz > data_.frequencies.back()))
      return Fail(line, "frequency " + Quoted(fields[0]) + " not above the previous row's");
    // Indexed by the order of the column pairs, not by S-parameter; slots_ translates when the row
    // is stored.
    std::array<Complex, kSparamCount> values{};
    for (std::size_t k = 0; k < slots_.size(); ++k) {
      double first = 0, second = 0;
      // Pair k sits at fields 1 + 2k and 2 + 2k, so k = 1 reads fields 3 and 4.
      if (!Number(fields[1 + 2 * k], line, first) || !Number(fields[2 + 2 * k], line, second)) return false;
      values[k] = FromValueFormat(first, second, data_.layout.format);
      // Two finite numbers can still overflow in the conversion: a level of 100000 dB has no
      // finite magnitude.
      if (!std::isfinite(values[k].real) || !std::isfinite(values[k].imag))
        return Fail(line, "value out of range in column " + CountText(2 + 2 * k));
    }
    data_.frequencies.push_back(hz);
    // With S21 named before S11 in the header, values[0] goes to the S21 trace. A one-port table
    // fills S11 alone and leaves the other traces empty.
    for (std::size_t k = 0; k < slots_.size(); ++k)
      data_.sparams[static_cast<std::size_t>(slots_[k])].push_back(values[k]);
    return true;
  }

  std::string_view fileName_;
  ReadLimits limits_;
  CsvData data_;
  std::string error_;
  bool haveHeader_ = false;
  std::size_t columns_ = 0;
  std::vector<SparamIndex> slots_;  // the S-parameter of each pair of columns, in file order
  // Initialised from limits_, so it must stay declared after it: members are set up in declaration
  // order.
  CommentKeeper comments_{limits_.maxComments};
};

}  // namespace

Result<CsvData> ReadCsv(std::string_view text, std::string_view fileName, const ReadLimits& limits) {
  return CsvReader(fileName, limits).Run(text);
}

// The path doubles as the name shown in refusals.
Result<CsvData> ReadCsvFile(const std::string& path, const ReadLimits& limits) {
  const Result<std::string> text = ReadTextFile(path, limits);
  if (!text) return text.failure();
  return ReadCsv(*text, path, limits);
}

}  // namespace quorlin
