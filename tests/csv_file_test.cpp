// CSV tables: the writer's text in each format and unit, exact round trips
// whatever the locale, and the tables the reader refuses.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "csv/csv_reader.h"
#include "csv/csv_writer.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

// Two frequencies with matching values for each parameter, chosen for easy conversion: 10j is 20
// dB at 90 degrees and 0.001 is -60 dB. The zero in S12 has no finite logarithm, so it shows the
// decibel floor.
TwoPort TwoPoints() {
  TwoPort n;
  n.frequencies = {300000, 1.5e9};
  n.sparams[kS11] = {{0.5, 0}, {0, -0.25}};
  n.sparams[kS21] = {{0, 10}, {-1, 0}};
  n.sparams[kS12] = {{0.001, 0}, {0, 0}};
  n.sparams[kS22] = {{0.1, 0.2}, {0.3, 0.4}};
  return n;
}

// The last layout value is the precision. 0 writes as many digits as the number needs, such as
// 63.43494882292201, and 3 rounds to three significant digits, 63.4, which also turns the -1000 dB
// floor into -1e+03. The frequency column is not rounded this way, or 1500 MHz would read 1.5e+03.
TEST(CsvWriter, NamesEveryColumnWithItsUnit) {
  const struct {
    CsvLayout layout;
    std::string text;
  } cases[] = {
      {{ValueFormat::kRealImaginary, kGigahertz, 0},
       "Frequency (GHz),S11 real,S11 imaginary,S21 real,S21 imaginary,S12 real,S12 imaginary,S22 real,S22 imaginary\r\n"
       "0.0003,0.5,0,0,10,0.001,0,0.1,0.2\r\n"
       "1.5,0,-0.25,-1,0,0,0,0.3,0.4\r\n"},
      {{ValueFormat::kMagnitudeAngle, kHertz, 0},
       "Frequency (Hz),S11 magnitude,S11 angle (deg),S21 magnitude,S21 angle (deg),S12 magnitude,S12 angle (deg),"
       "S22 magnitude,S22 angle (deg)\r\n"
       "300000,0.5,0,10,90,0.001,0,0.223606797749979,63.43494882292201\r\n"
       "1500000000,0.25,-90,1,180,0,0,0.5,53.13010235415599\r\n"},
      {{ValueFormat::kDbAngle, kMegahertz, 3},
       "Frequency (MHz),S11 magnitude (dB),S11 angle (deg),S21 magnitude (dB),S21 angle (deg),"
       "S12 magnitude (dB),S12 angle (deg),S22 magnitude (dB),S22 angle (deg)\r\n"
       "0.3,-6.02,0,20,90,-60,0,-13,63.4\r\n"
       "1500,-12,-90,0,180,-1e+03,0,-6.02,53.1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout.unit.name);
    EXPECT_EQ(*FormatCsv(TwoPoints(), {}, c.layout), c.text);
  }
}

TEST(CsvWriter, CommentsComeFirstOnePortHasS11AloneAndOnly50Ohms) {
  TwoPort one;
  one.ports = 1;
  one.frequencies = {1e3};
  one.sparams[kS11] = {{0.25, -0.5}};
  // The carriage return and the line feed inside the second comment each become a space. Left in,
  // they would end the comment line and make "lines" look like the header row.
  EXPECT_EQ(*FormatCsv(one, {"User Info: I'm lazy ", " two\r\nlines"}, {ValueFormat::kRealImaginary, kKilohertz, 0}),
            "#User Info: I'm lazy \r\n# two  lines\r\nFrequency (kHz),S11 real,S11 imaginary\r\n1,0.25,-0.5\r\n");
  // Another reference impedance is refused with a failure instead of being written, because the
  // table has no place to state it.
  one.z0 = {75, 0};
  EXPECT_EQ(FormatCsv(one, {}, {}).failure().text,
            "error writing file: a CSV table holds S-parameters for 50 ohms only, not 75 ohms");
}

// Whatever the locale, the text is the same and reads back to the very
// numbers, frequencies in any unit included.
TEST(CsvFile, RoundTripsExactlyUnderADecimalCommaLocale) {
  TwoPort n = TwoPoints();
  // A third of a megahertz has no short decimal form, so scaling to GHz and back must not lose
  // even the last bit.
  n.frequencies = {1e6 / 3, 2999999999.9};
  // 0.1 + 0.2 is 0.30000000000000004 as a double and needs 17 significant digits to survive as
  // text.
  n.sparams[kS11][0] = {0.1 + 0.2, -1.0 / 3};
  const CsvLayout layout{ValueFormat::kRealImaginary, kGigahertz, 0};
  const std::string inC = *FormatCsv(n, {"c"}, layout);
  // A null argument only asks for the current locale. The returned string may be overwritten by
  // the next setlocale call, so it is copied before the locale changes.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  // German writes a decimal comma, which in a CSV row would split one number into two fields. When
  // the locale is not installed, setlocale changes nothing, so leaving the test here needs no
  // restore.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is missing: install locales-all";
  const std::string inGerman = *FormatCsv(n, {"c"}, layout);
  const Result<CsvData> back = ReadCsv(inGerman, "x.csv");
  // The locale belongs to the whole process. It is put back before the next ASSERT, which could
  // otherwise return early and leave later tests running in German.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(inGerman, inC);
  ASSERT_TRUE(back) << back.failure().text;
  EXPECT_EQ(back->frequencies, n.frequencies);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(back->sparams[k], n.sparams[k]) << k;
  EXPECT_EQ(back->comments, std::vector<std::string>{"c"});
  // The format and unit are recovered from the header names alone.
  EXPECT_EQ(back->layout, layout);
  EXPECT_EQ(back->ports, 2);
}

TEST(CsvReader, ReadsTablesFromOtherPrograms) {
  // A spreadsheet's export: quoted names, the parameters in another order, LF lines.
  const Result<CsvData> read = ReadCsv(
      "\xEF\xBB\xBF\"frequency (mhz)\",\"S21 MAGNITUDE (DB)\",\"S21 angle (deg)\",\"S11 magnitude (dB)\","
      "\"S11 angle (deg)\",\"S22 magnitude (dB)\",\"S22 angle (deg)\",\"S12 magnitude (dB)\",\"S12 angle (deg)\"\n"
      "\n"
      " 1.5 , 20 , 90 , 0 , 180 , -20 , 0 , 0 , -90 \n",
      "sheet.txt");
  ASSERT_TRUE(read) << read.failure().text;
  EXPECT_EQ(read->frequencies, std::vector<double>{1.5e6});
  // 20 dB is a magnitude of 10, and at 90 degrees that is 10j. The comparison is exact, so a right
  // angle must leave no stray real part, although cos(pi/2) in doubles is about 6e-17.
  EXPECT_EQ(read->sparams[kS21][0], (Complex{0, 10}));
  EXPECT_EQ(read->sparams[kS11][0], (Complex{-1, 0}));
  EXPECT_EQ(read->sparams[kS22][0], (Complex{0.1, 0}));
  EXPECT_EQ(read->sparams[kS12][0], (Complex{0, -1}));
  EXPECT_EQ(read->layout.format, ValueFormat::kDbAngle);
}

TEST(CsvReader, RefusesWithTheLine) {
  const std::string one = "Frequency (Hz),S11 real,S11 imaginary\n";
  // Errors name the file and the line counted from 1; the empty text has no line to name.
  // Frequencies must rise strictly, so a repeated 1 is refused as well. Hexadecimal and infinity
  // are refused too, though strtod would accept both.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "x.csv: no header row (Frequency (UNIT),...)"},
      {"#only a comment\n", "x.csv:1: no header row (Frequency (UNIT),...)"},
      {one, "x.csv:1: no data rows"},
      {"Freq,S11 real,S11 imaginary\n", "x.csv:1: the first column must be Frequency (Hz|kHz|MHz|GHz), not 'Freq'"},
      {"Frequency (THz),S11 real,S11 imaginary\n",
       "x.csv:1: the first column must be Frequency (Hz|kHz|MHz|GHz), not 'Frequency (THz)'"},
      {"Frequency (Hz),S11 real\n", "x.csv:1: expected 3 columns (one port) or 9 (two ports), got 2"},
      {"Frequency (Hz),S11 real,S21 imaginary\n",
       "x.csv:1: columns 2 and 3 name no S-parameter pair: 'S11 real', 'S21 imaginary'"},
      {"Frequency (Hz),S21 real,S21 imaginary\n", "x.csv:1: a one-port table holds S11"},
      {"Frequency (Hz),S11 real,S11 imaginary,S21 real,S21 imaginary,S12 real,S12 imaginary,S11 real,S11 imaginary\n",
       "x.csv:1: a second pair of columns for 'S11 real'"},
      {"Frequency (Hz),S11 real,S11 imaginary,S21 magnitude,S21 angle (deg),S12 real,S12 imaginary,S22 real,"
       "S22 imaginary\n",
       "x.csv:1: column 4 is in another value format than column 2"},
      {one + "1,0\n", "x.csv:2: expected 3 fields, got 2"},
      {one + "1,0,0,\n", "x.csv:2: expected 3 fields, got 4"},
      {one + "1;0;0\n", "x.csv:2: expected 3 fields, got 1"},
      {one + "1,0.5,0\n1,0.5,0\n", "x.csv:3: frequency '1' not above the previous row's"},
      {one + "-1,0,0\n", "x.csv:2: negative frequency '-1'"},
      {one + "1,0x1,0\n", "x.csv:2: not a number: '0x1'"},
      {one + "1,0,inf\n", "x.csv:2: not a finite number: 'inf'"},
      {one + "1,0,1e400\n", "x.csv:2: number out of range: '1e400'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<CsvData> read = ReadCsv(c.text, "x.csv");
    // Must hold before failure() is read below; a table that is wrongly accepted ends the test
    // here.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.failure().text, c.error);
  }
  EXPECT_EQ(ReadCsv(one + "1,0,0\n2,0,0\n", "x.csv", ReadLimits{1, 1000}).failure().text,
            "x.csv:3: more than 1 points");
  ScratchDir dir;
  EXPECT_EQ(ReadCsvFile(dir / "missing.csv").failure().text, dir / "missing.csv" + ": cannot open file: No such file or directory");
}

}  // namespace
}  // namespace quorlin::test
