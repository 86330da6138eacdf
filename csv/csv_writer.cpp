/*
 * Formats a network as CSV text in memory, comments first, then the header, then one row per
 * frequency. The one refusal comes before anything is built. Header and rows walk the S-parameters
 * in the same order, which keeps each number under its name.
 */
#include "csv/csv_writer.h"

#include "base/number_text.h"
#include "base/text.h"

namespace quorlin {

namespace {

// RFC 4180's line end, which every spreadsheet and Python's csv module read.
constexpr std::string_view kEol = "\r\n";

}  // namespace

Result<std::string> FormatCsv(const TwoPort& data, const std::vector<std::string>& comments,
                              const CsvLayout& layout) {
  // An exact comparison that includes the imaginary part.
  if (!(data.z0 == Complex{50.0, 0.0})) {
    std::string reason = "error writing file: a CSV table holds S-parameters for 50 ohms only, not ";
    AppendSignificant(reason, data.z0.real);
    return Failure{reason + " ohms"};
  }
  const std::size_t pairs = data.ports == 1 ? 1 : kSparamCount;
  std::string out;
  // Only an estimate to save regrowth: 201 points at 4 digits reserve 20300 bytes, and longer text
  // still fits.
  out.reserve(200 + data.points() * (layout.digits == 0 || layout.digits > 8 ? 200 : 100));
  for (const std::string& comment : comments) {
    out += '#';
    AppendAsOneLine(out, comment);
    out += kEol;
  }
  out += CsvFrequencyColumn(layout.unit);
  for (std::size_t s = 0; s < pairs; ++s) {
    for (int part = 0; part < 2; ++part) {
      out += ',';
      out += CsvValueColumn(static_cast<SparamIndex>(s), layout.format, part);
    }
  }
  out += kEol;

  const int frequencyDigits = FrequencyDigits(layout.digits);
  for (std::size_t i = 0; i < data.points(); ++i) {
    // Frequencies are held in Hz; the unit's power of ten turns them into the header's unit.
    AppendPlainDecimal(out, data.frequencies[i], layout.unit.powerOfTen, frequencyDigits);
    for (std::size_t s = 0; s < pairs; ++s) {
      const std::vector<Complex>& slot = data.sparams[s];
      // A trace shorter than the frequency list is filled with zeros, so each row keeps the
      // header's field count.
      const Complex pair = ToValueFormat(i < slot.size() ? slot[i] : Complex{}, layout.format);
      for (const double number : {pair.real, pair.imag}) {
        out += ',';
        AppendSignificant(out, number, layout.digits);
      }
    }
    out += kEol;
  }
  return out;
}

}  // namespace quorlin
