/*
 * Builds the whole text of a CITIfile in memory from a measured network and returns it as one
 * string. FormatCiti first turns away a network the format cannot express, then appends the parts
 * in a fixed order: title and name, comments, time, the VAR and DATA declarations, the
 * frequencies, and last the blocks of values. A block carries no name of its own, so it belongs to
 * its DATA line by position, and both loops must walk kMatrixOrder alike. The Put helpers and the
 * number functions append to that one string.
 */
#include "citi/citi_writer.h"

#include <charconv>

#include "base/number_text.h"
#include "base/text.h"
#include "citi/citi_grid.h"

namespace quorlin {

namespace {

constexpr std::string_view kEol = "\r\n";
// The row-by-row order readers that take the arrays by position expect.
constexpr SparamIndex kMatrixOrder[] = {kS11, kS12, kS21, kS22};

// Pads with zeros on the left up to width: 7 at width 2 gives "07", while a number already that
// long is written whole. The buffer holds the longest long long, 20 characters with its sign, so
// to_chars cannot run out of room and its error code needs no check.
void PutWhole(std::string& out, long long value, int width = 0) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  const auto length = static_cast<int>(result.ptr - buf);
  if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(buf, result.ptr);
}

void PutLine(std::string& out, std::string_view text) {
  out += text;
  out += kEol;
}

}  // namespace

// Takes the two port digits from the second and third characters of the table's name, so it relies
// on names of the form letter, digit, digit.
std::string CitiSparamName(SparamIndex sparam) {
  const std::string_view name = kSparamNames[static_cast<std::size_t>(sparam)];  // "S21"
  std::string citi = "S[";
  citi += name[1];
  citi += ',';
  citi += name[2];
  citi += ']';
  return citi;
}

Result<std::string> FormatCiti(const TwoPort& data, const std::vector<std::string>& comments,
                               const std::optional<Timestamp>& measured, int digits) {
  // Checked before anything is appended, so a refusal returns no half-built text. The comparison
  // is exact: 50.0001 ohms is refused, and so is 50 ohms with an imaginary part.
  if (!(data.z0 == Complex{50.0, 0.0})) {
    std::string reason = "error writing file: a CITIfile holds S-parameters for 50 ohms only, not ";
    AppendSignificant(reason, data.z0.real);
    return Failure{reason + " ohms"};
  }
  const std::size_t points = data.points();
  std::string out;
  // A size estimate that spares repeated regrowth, not a limit. 201 points with 6 digits reserve
  // 400 + 201 * 120 = 24520 bytes; with digits 0, which may need the longest numbers, 400 + 201 *
  // 200 = 40600.
  out.reserve(400 + points * (digits == 0 || digits > 8 ? 200 : 120));
  PutLine(out, "CITIFILE A.01.01");
  PutLine(out, "NAME DATA");
  for (const std::string& comment : comments) {
    out += "COMMENT ";
    AppendAsOneLine(out, comment);
    out += kEol;
  }
  // The legend goes directly before CONSTANT TIME, where ReadCiti knows it for a legend and keeps
  // it out of the comments. Without a time neither line is written.
  if (measured) {
    const Timestamp& t = *measured;
    PutLine(out, "COMMENT YEAR MONTH DAY HOUR MINUTE SECONDS");
    out += "CONSTANT TIME ";
    PutWhole(out, t.year, 4);
    for (const int part : {t.month, t.day, t.hour, t.minute, t.second}) {
      out += ' ';
      PutWhole(out, part, 2);
    }
    out += kEol;
  }
  out += "VAR FREQ MAG ";
  // This count has to match the number of frequencies listed and the number of lines in each block
  // below.
  PutWhole(out, static_cast<long long>(points));
  out += kEol;
  // A one-port network uses just the first entry of kMatrixOrder, S11.
  const std::size_t arrays = data.ports == 1 ? 1 : kSparamCount;
  for (std::size_t k = 0; k < arrays; ++k) PutLine(out, "DATA " + CitiSparamName(kMatrixOrder[k]) + " RI");

  // One SEG line leaves the reader to work the points out from start, stop and count, so it is
  // used when the grid is exactly linear; otherwise each frequency is written out.
  if (const std::optional<LinearGrid> grid = ExactLinearGrid(data.frequencies)) {
    PutLine(out, "SEG_LIST_BEGIN");
    out += "SEG ";
    PutWhole(out, grid->startHz);
    out += ' ';
    PutWhole(out, grid->stopHz);
    out += ' ';
    PutWhole(out, static_cast<long long>(grid->points));
    out += kEol;
    PutLine(out, "SEG_LIST_END");
  } else {
    const int frequencyDigits = FrequencyDigits(digits);
    PutLine(out, "VAR_LIST_BEGIN");
    for (const double hz : data.frequencies) {
      AppendPlainDecimal(out, hz, 0, frequencyDigits);
      out += kEol;
    }
    PutLine(out, "VAR_LIST_END");
  }

  for (std::size_t k = 0; k < arrays; ++k) {
    // The slot is found by the S-parameter's own index, not by k, because the storage order need
    // not be the order of the file.
    const std::vector<Complex>& slot = data.sparams[static_cast<std::size_t>(kMatrixOrder[k])];
    PutLine(out, "BEGIN");
    for (std::size_t i = 0; i < points; ++i) {
      // A slot that is empty or shorter than the frequency list is filled up with zeros, so each
      // block still has as many lines as VAR declares.
      const Complex value = i < slot.size() ? slot[i] : Complex{};
      AppendSignificant(out, value.real, digits);
      out += ',';
      AppendSignificant(out, value.imag, digits);
      out += kEol;
    }
    PutLine(out, "END");
  }
  return out;
}

}  // namespace quorlin
