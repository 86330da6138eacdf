/*
 * Feeds Touchstone text to the reader and compares units, values, comments, notices and error
 * messages with what is expected. Tables of cases drive the parsing tests: the text goes to
 * ReadTouchstone with a file name, success is asserted first, and DataOf then gives access to the
 * parsed data. The file name matters as much as the text, since it can set the port count and it
 * begins the messages. Two larger tests read back files laid out by a local formatter and by
 * scikit-rf. Others pass the parsed result on to cli::FormatTouchstoneInfo and compare the printed
 * lines.
 */
#include "touchstone/touchstone_reader.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/write_errors.h"
#include "cli/touchstone_info.h"
#include "support/decimal_comma_locale.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

// Absolute tolerance for values that go through powers, sines and cosines, where the last bits may
// differ from the literal.
constexpr double kTight = 1e-12;

// Gives tests a reference even when the read failed, so that a non-fatal check does not
// dereference an empty optional. On success the reference points into the result, so the caller
// must keep that result in a variable for as long as it uses the data.
const TouchstoneData& DataOf(const TouchstoneResult& result) {
  static const TouchstoneData kEmpty;
  return result.data ? *result.data : kEmpty;
}

// Checks the two parts separately, so a failure shows which one is off. The tolerance is absolute
// and applies to each part, not to the distance between the values.
void ExpectComplexNear(Complex actual, Complex expected, double tolerance) {
  EXPECT_NEAR(actual.real, expected.real, tolerance);
  EXPECT_NEAR(actual.imag, expected.imag, tolerance);
}

TEST(TouchstoneReader, OptionLineVariants) {
  struct Case {
    const char* optionLine;
    TouchstoneUnit unit;
    TouchstoneFormat format;
    double ohms;
    double hz;        // of the data line "2 0.5 90"
    Complex value;
  };
  // A bare "#" pins the defaults: GHz, MA and 50 ohms. The rows also show that the options may
  // come in different orders and in either case, that no blank is needed after "#", and that R
  // takes the next field as its number, as in "R 1e2" for 100 ohms.
  const Case cases[] = {
      {"# GHz S MA R 50", TouchstoneUnit::kGHz, TouchstoneFormat::kMagnitudeAngle, 50, 2e9, {0, 0.5}},
      {"#", TouchstoneUnit::kGHz, TouchstoneFormat::kMagnitudeAngle, 50, 2e9, {0, 0.5}},
      {"# ghz s ma r 50", TouchstoneUnit::kGHz, TouchstoneFormat::kMagnitudeAngle, 50, 2e9, {0, 0.5}},
      {"# MHz", TouchstoneUnit::kMHz, TouchstoneFormat::kMagnitudeAngle, 50, 2e6, {0, 0.5}},
      {"# RI", TouchstoneUnit::kGHz, TouchstoneFormat::kRealImaginary, 50, 2e9, {0.5, 90}},
      {"# R 75", TouchstoneUnit::kGHz, TouchstoneFormat::kMagnitudeAngle, 75, 2e9, {0, 0.5}},
      {"# r 25.5 Ri s KHZ", TouchstoneUnit::kKHz, TouchstoneFormat::kRealImaginary, 25.5, 2e3, {0.5, 90}},
      {"#hz\tdb", TouchstoneUnit::kHz, TouchstoneFormat::kDbAngle, 50, 2, {0, std::pow(10.0, 0.5 / 20)}},
      {"  # S GHz MA R 50 ! trailing note", TouchstoneUnit::kGHz, TouchstoneFormat::kMagnitudeAngle, 50, 2e9,
       {0, 0.5}},
      {"# MHz R 1e2 DB", TouchstoneUnit::kMHz, TouchstoneFormat::kDbAngle, 100, 2e6,
       {0, std::pow(10.0, 0.5 / 20)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.optionLine);
    const auto result = ReadTouchstone(std::string(c.optionLine) + "\n2 0.5 90\n", "a.s1p");
    ASSERT_TRUE(result) << result.error;
    const TouchstoneData& data = DataOf(result);
    EXPECT_EQ(data.ports, 1);
    EXPECT_EQ(data.unit, c.unit);
    EXPECT_EQ(data.format, c.format);
    // Exact comparison works here because 25.5, 50, 75 and 100 are all exact as doubles.
    EXPECT_EQ(data.z0.real, c.ohms);
    ASSERT_EQ(data.frequencies.size(), 1u);
    EXPECT_EQ(data.frequencies[0], c.hz);
    // A one-port file fills slot 0 alone; the other slots must stay empty, not be padded with
    // zeros.
    for (int k = 1; k < kSparamCount; ++k) EXPECT_TRUE(data.sparams[k].empty()) << k;
    ASSERT_EQ(data.sparams[0].size(), 1u);
    ExpectComplexNear(data.sparams[0][0], c.value, kTight);
    EXPECT_TRUE(data.notices.empty());
  }
}

// Each row turns one point into hertz and real-imaginary form. For "3 -20 90" under "# MHz DB",
// the frequency is 3e6, the magnitude is 10^(-20/20) = 0.1 and the angle puts it on the imaginary
// axis, which gives (0, 0.1).
TEST(TouchstoneReader, UnitsFormatsAndNumberForms) {
  const double half = std::sqrt(3.0) / 2;
  struct Case {
    const char* text;
    double hz;
    Complex value;
  };
  // Angles may lie outside one half turn: -270 degrees equals +90, and 720 equals 0. The last rows
  // cover number forms the reader must accept, such as a leading plus, ".5" and "5.", and a first
  // point at zero frequency.
  const Case cases[] = {
      {"# Hz RI\n1000 0.5 -0.25\n", 1000, {0.5, -0.25}},
      {"# kHz MA\n2 2 180\n", 2000, {-2, 0}},
      {"# MHz DB\n3 -20 90\n", 3e6, {0, 0.1}},
      {"# GHz DB\n1 0 -90\n", 1e9, {0, -1}},
      {"# GHz DB\n1 6.020599913279624 0\n", 1e9, {2, 0}},
      {"# GHz MA\n1.5 1 60\n", 1.5e9, {0.5, half}},
      {"# GHz MA\n1 1 -120\n", 1e9, {-0.5, -half}},
      {"# GHz MA\n1 3 -270\n", 1e9, {0, 3}},
      {"# GHz MA\n1 2 720\n", 1e9, {2, 0}},
      {"# GHz MA\n1 1.4142135623730951 45\n", 1e9, {1, 1}},
      {"# GHz RI\n+1e0 .5 5.\n", 1e9, {0.5, 5}},
      {"# Hz RI\n1E3 -.25 +2.5e-1\n", 1000, {-0.25, 0.25}},
      {"# Hz RI\n0 0 0\n", 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = ReadTouchstone(c.text, "a.s1p");
    ASSERT_TRUE(result) << result.error;
    const TouchstoneData& data = DataOf(result);
    ASSERT_EQ(data.frequencies.size(), 1u);
    // Frequencies are compared without a tolerance, so scaling by the unit must give exactly the
    // nearest double: 1.5 GHz has to be 1.5e9.
    EXPECT_EQ(data.frequencies[0], c.hz);
    ExpectComplexNear(data.sparams[0][0], c.value, kTight);
  }
}

// The cosine of pi/2 computed in doubles is about 6e-17, not zero. These checks have no tolerance,
// so multiples of 90 degrees must not pick up that residue.
TEST(TouchstoneReader, QuarterTurnsAreExact) {
  const auto result = ReadTouchstone("# MHz DB\n3 -20 90\n4 0 180\n", "a.s1p");
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(DataOf(result).sparams[0][0].real, 0.0);
  // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
  // separator of macro arguments.
  EXPECT_EQ(DataOf(result).sparams[0][1], (Complex{-1.0, 0.0}));
}

// Every layout below holds the same two two-port points.
TEST(TouchstoneReader, LayoutsOfTheSameTwoPort) {
  const std::string plain =
      "! first\n"
      "# MHz S RI R 50\n"
      "100 1 2 3 4 5 6 7 8\n"
      "200 -1 -2 -3 -4 -5 -6 -7 -8\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> comments;
    std::vector<std::string> notices;
  };
  // A point may run over several lines, even across a blank line or a comment line. Comments are
  // kept when "!" starts the line, leading blanks aside; text after "!" behind options or data is
  // dropped. Later option lines are not parsed, so "# Y nonsense" raises no error, and one notice
  // names the first and counts the rest. A five-value line whose frequency is not above the last
  // one starts the noise block, and nothing after it is checked as numbers.
  const std::vector<Case> cases = {
      {"LF", plain, {" first"}, {}},
      {"CR LF",
       "! first\r\n# MHz S RI R 50\r\n100 1 2 3 4 5 6 7 8\r\n200 -1 -2 -3 -4 -5 -6 -7 -8\r\n",
       {" first"},
       {}},
      {"tabs and no final line end",
       "! first\n#\tMHz\tS\tRI\tR\t50\n100\t1\t2\t3\t4\t5\t6\t7\t8\t\n200\t-1\t-2\t-3\t-4\t-5\t-6\t-7\t-8",
       {" first"},
       {}},
      {"split points",
       "! first\n# MHz S RI R 50\n100 1 2\n 3 4\n5 6 7 8\n200 -1 -2 -3 -4\n\n! between\n-5 -6 -7 -8\n",
       {" first", " between"},
       {}},
      {"comments everywhere",
       "! first\n!\n  ! indented\n# MHz S RI R 50 ! after options\n"
       "100 1 2 3 4 5 6 7 8 ! trailing\n! middle\n200 -1 -2 -3 -4 -5 -6 -7 -8!close\n!last",
       {" first", "", " indented", " middle", "last"},
       {}},
      {"blank lines and leading blanks",
       "\n! first\n\n   # MHz S RI R 50\n \t \n   100 1 2 3 4 5 6 7 8\n\n\t200 -1 -2 -3 -4 -5 -6 -7 -8\n\n",
       {" first"},
       {}},
      {"repeated option lines",
       "! first\n# MHz S RI R 50\n# GHz MA R 75\n100 1 2 3 4 5 6 7 8\n#\n# Y nonsense\n"
       "200 -1 -2 -3 -4 -5 -6 -7 -8\n",
       {" first"},
       {"f.s2p:3: repeated option line ignored (and 2 more)"}},
      {"one repeated option line",
       "! first\n# MHz S RI R 50\n100 1 2 3 4 5 6 7 8\n# kHz\n200 -1 -2 -3 -4 -5 -6 -7 -8\n",
       {" first"},
       {"f.s2p:4: repeated option line ignored"}},
      {"noise block",
       plain + "! noise\n100 1.5 0.5 45 0.3\n150 1.6 0.5 50 0.3\n",
       {" first", " noise"},
       {"f.s2p:6: noise parameters from this line on ignored"}},
      {"noise block at an equal frequency, with lines the S block would refuse",
       plain + "200 1.5 0.5 45 0.3\n300 1 2 3\nnot numbers\n",
       {" first"},
       {"f.s2p:5: noise parameters from this line on ignored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = ReadTouchstone(c.text, "f.s2p");
    ASSERT_TRUE(result) << result.error;
    const TouchstoneData& data = DataOf(result);
    EXPECT_EQ(data.ports, 2);
    EXPECT_EQ(data.unit, TouchstoneUnit::kMHz);
    EXPECT_EQ(data.format, TouchstoneFormat::kRealImaginary);
    EXPECT_EQ(data.z0.real, 50.0);
    // Both frequencies survive in each layout; noise rows at 100 and 150 MHz must add no points.
    EXPECT_EQ(data.frequencies, (std::vector<double>{100e6, 200e6}));
    ASSERT_EQ(data.sparams.size(), 4u);
    // Column pair k starts at 1 + 2k, so k = 2 expects (5, 6) in the first point and (-5, -6) in
    // the second. The slots therefore follow the order of the columns in the file.
    for (std::size_t k = 0; k < 4; ++k) {
      const double re = 1.0 + 2.0 * static_cast<double>(k);
      EXPECT_EQ(data.sparams[k], (std::vector<Complex>{{re, re + 1}, {-re, -re - 1}})) << "column pair " << k;
    }
    EXPECT_EQ(data.comments, c.comments);
    EXPECT_EQ(data.notices, c.notices);
  }
}

// The extension decides first, whatever its case, and only the end of the path counts:
// "dir.s2p/A.S1P" is a one-port file. Without such an extension the first data line decides, 3
// values for one port and 9 for two, and a notice says so. The notice gives that line's number,
// which is 3 for "x.txt" because of the blank line before it.
TEST(TouchstoneReader, PortCountFromTheName) {
  struct Case {
    const char* name;
    const char* text;
    int ports;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"dir.s2p/A.S1P", "#\n1 2 3\n", 1, {}},
      {"C:\\meas\\b.S2p", "#\n1 2 3 4 5 6 7 8 9\n", 2, {}},
      {"plain", "#\n1 2 3\n2 2 3\n", 1, {"plain:2: one-port file, told by the value count of the first point"}},
      {"x.txt", "#\n\n1 2 3 4 5 6 7 8 9\n", 2,
       {"x.txt:3: two-port file, told by the value count of the first point"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = ReadTouchstone(c.text, c.name);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(DataOf(result).ports, c.ports);
    // Slots 1 to 3 must be empty for one port, while all four must hold data for two.
    for (std::size_t k = 0; k < kSparamCount; ++k)
      EXPECT_EQ(DataOf(result).sparams[k].empty(), c.ports == 1 && k > 0) << k;
    EXPECT_EQ(DataOf(result).notices, c.notices);
  }
}

// Compares whole messages, including the line number, so a change of wording in the reader shows
// up here.
TEST(TouchstoneReader, Refusals) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"a.s1p", "", "a.s1p: no data points"},
      {"a.s1p", "! only\n# GHz\n! comments\n", "a.s1p:3: no data points"},
      {"a.s1p", "! note\n1 2 3\n# GHz\n", "a.s1p:2: data before the option line"},
      {"a.s1p", "#\n1 2\n2 3 4\n", "a.s1p:2: expected 3 values for a one-port point, got 2"},
      {"a.s1p", "#\n1 2 3 4\n", "a.s1p:2: expected 3 values for a one-port point, got 4"},
      {"a.s2p", "#\n1 2 3 4 5 6 7 8 9\n2 2 3 4 5 6 7\n3 2 3 4 5 6 7 8 9\n",
       "a.s2p:3: expected 9 values for a two-port point, got 7"},
      {"a.s2p", "#\n1 2 3 4 5 6 7 8 9 10 11\n", "a.s2p:2: expected 9 values for a two-port point, got 11"},
      {"a.s2p", "#\n1 2 3 4 5 6 7 8 9\n2 2 3 4\n5 6\n", "a.s2p:3: expected 9 values for a two-port point, got 6"},
      {"a.s2p", "#\n1 2 3 4 5 6 7 8 9\n2 2 3 4 5 6 7 8", "a.s2p:3: expected 9 values for a two-port point, got 8"},
      {"a.s1p", "#\n1 2 3\n2 0.5 1.0abc\n", "a.s1p:3: not a number: '1.0abc'"},
      {"a.s1p", "#\n1 2 3\n2 0,5 1\n", "a.s1p:3: not a number: '0,5'"},
      {"a.s1p", "#\n1 +-2 3\n", "a.s1p:2: not a number: '+-2'"},
      {"a.s1p", "#\n1 ++2 3\n", "a.s1p:2: not a number: '++2'"},
      {"a.s1p", "#\n1 + 3\n", "a.s1p:2: not a number: '+'"},
      {"a.s1p", "#\n1 1e 3\n", "a.s1p:2: not a number: '1e'"},
      {"a.s1p", "#\n1 0x10 3\n", "a.s1p:2: not a number: '0x10'"},
      {"a.s1p", "#\n1 2 3\v\n", "a.s1p:2: not a number: '3?'"},
      {"a.s1p", "#\n1 nan 3\n", "a.s1p:2: not a finite number: 'nan'"},
      {"a.s1p", "#\n1 2 -inf\n", "a.s1p:2: not a finite number: '-inf'"},
      {"a.s1p", "#\n1 2 +Infinity\n", "a.s1p:2: not a finite number: '+Infinity'"},
      {"a.s1p", "#\n1 1e999 3\n", "a.s1p:2: number out of range: '1e999'"},
      {"a.s1p", "# DB\n1 1e6 3\n", "a.s1p:2: value out of range in column 2"},
      {"a.s2p", "# DB\n1 0 0 0 0 1e6 1 0 0\n", "a.s2p:2: value out of range in column 6"},
      {"a.s1p", "# GHz\n1e300 1 3\n", "a.s1p:2: frequency out of range: '1e300'"},
      {"a.s1p", "# GHz\n-1 1 3\n", "a.s1p:2: negative frequency '-1'"},
      {"a.s1p", "# Y\n1 2 3\n", "a.s1p:1: only S-parameter files are read, not 'Y'"},
      {"a.s1p", "# GHz z MA\n1 2 3\n", "a.s1p:1: only S-parameter files are read, not 'z'"},
      {"a.s2p", "# H\n", "a.s2p:1: only S-parameter files are read, not 'H'"},
      {"a.s2p", "# G\n", "a.s2p:1: only S-parameter files are read, not 'G'"},
      {"a.s1p", "# R 0\n1 2 3\n", "a.s1p:1: the reference resistance must be a positive number, not '0'"},
      {"a.s1p", "# R -50\n1 2 3\n", "a.s1p:1: the reference resistance must be a positive number, not '-50'"},
      {"a.s1p", "# R nan\n1 2 3\n", "a.s1p:1: the reference resistance must be a positive number, not 'nan'"},
      {"a.s1p", "# R GHz\n1 2 3\n", "a.s1p:1: the reference resistance must be a positive number, not 'GHz'"},
      {"a.s1p", "# GHz R\n1 2 3\n", "a.s1p:1: R without a reference resistance"},
      {"a.s1p", "# GHz R ! 50\n1 2 3\n", "a.s1p:1: R without a reference resistance"},
      {"a.s1p", "! x\n# GHz S MA R 50 foo\n1 2 3\n", "a.s1p:2: unknown option 'foo'"},
      {"a.s1p", "# GHz S MA R 50 50\n", "a.s1p:1: unknown option '50'"},
      {"a.s1p", "# THz\n", "a.s1p:1: unknown option 'THz'"},
      {"a.s1p", "# GHz MHz\n", "a.s1p:1: the option line gives the frequency unit twice"},
      {"a.s1p", "# MA RI\n", "a.s1p:1: the option line gives the data format twice"},
      {"a.s1p", "# S s\n", "a.s1p:1: the option line gives the parameter twice"},
      {"a.s1p", "# R 50 R 75\n", "a.s1p:1: the option line gives the reference resistance twice"},
      {"a.s1p", "#\n1 2 3\n1 2 3\n", "a.s1p:3: frequency '1' not above the previous point's"},
      {"a.s1p", "#\n1 2 3\n2 2 3\n1.5 2 3\n", "a.s1p:4: frequency '1.5' not above the previous point's"},
      {"a.s1p", "#\n1 2 3\n0.5 1 2\n", "a.s1p:3: frequency '0.5' not above the previous point's"},
      // Five values would be noise in a two-port file; nine cannot be.
      {"a.s2p", "#\n2 1 2 3 4 5 6 7 8\n1 1 2 3 4 5 6 7 8\n", "a.s2p:3: frequency '1' not above the previous point's"},
      {"a.s2p", "#\n2 1 2 3 4 5 6 7 8\n1 1 2 3\n", "a.s2p:3: frequency '1' not above the previous point's"},
      {"a.s3p", "#\n1 2 3\n", "a.s3p: only one- and two-port files (.s1p, .s2p) are read"},
      {"a.S4P", "#\n1 2 3\n", "a.S4P: only one- and two-port files (.s1p, .s2p) are read"},
      {"data", "#\n1 2 3 4 5\n", "data:2: cannot tell the port count from a first line of 5 values (3 for one port, 9 for two)"},
      {"data", "#\n1 2 x\n", "data:2: not a number: 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = ReadTouchstone(c.text, c.name);
    // A refusal must leave no partial data behind, even when earlier points of the file were good.
    EXPECT_FALSE(result.data.has_value());
    EXPECT_EQ(result.error, c.error);
  }
}

// Quoted fields are cut with "..." when long, and bytes that cannot be printed become "?", so that
// a binary file cannot flood or garble the message.
TEST(TouchstoneReader, MessagesQuoteFieldsShortAndPrintable) {
  const std::string text = "#\n1 2 " + std::string(100, 'x') + "\n";
  const auto result = ReadTouchstone(text, "a.s1p");
  EXPECT_EQ(result.error, "a.s1p:2: not a number: 'xxxxxxxxxxxxxxxxxxxxxxxx...'");
  // The explicit length of 9 makes the final zero byte part of the text: six bytes up to the
  // second blank, then three unprintable ones. Built from the pointer alone, the string would end
  // before the zero and the message would hold two question marks.
  const auto binary = ReadTouchstone(std::string("#\n1 2 \x01\xff\0", 9), "a.s1p");
  EXPECT_EQ(binary.error, "a.s1p:2: not a number: '" + std::string(3, '?') + "'");
}

// Checks the default limit of 100000 points, then a limit passed in. The bound is inclusive: two
// points pass a limit of 2 and the third is refused.
TEST(TouchstoneReader, PointBound) {
  std::string text = "# Hz RI\n";
  for (int i = 1; i <= 100001; ++i) text += std::to_string(i) + " 0 0\n";
  const auto refused = ReadTouchstone(text, "big.s1p");
  EXPECT_EQ(refused.error, "big.s1p:100002: more than 100000 points");

  const auto small = ReadTouchstone("#\n1 0 0\n2 0 0\n3 0 0\n", "s.s1p", TouchstoneLimits{2, 1000});
  EXPECT_EQ(small.error, "s.s1p:4: more than 2 points");
  const auto fits = ReadTouchstone("#\n1 0 0\n2 0 0\n", "s.s1p", TouchstoneLimits{2, 1000});
  ASSERT_TRUE(fits) << fits.error;
  EXPECT_EQ(DataOf(fits).frequencies.size(), 2u);
}

TEST(TouchstoneReader, SizeBound) {
  const std::string text = "#\n1 0 0\n";  // 8 bytes
  // The size limit is inclusive as well: 8 bytes pass a limit of 8 and fail a limit of 7. The
  // message has no line number, since it concerns the file as a whole.
  EXPECT_TRUE(ReadTouchstone(text, "a.s1p", TouchstoneLimits{10, 8}));
  EXPECT_EQ(ReadTouchstone(text, "a.s1p", TouchstoneLimits{10, 7}).error, "a.s1p: file larger than 7 bytes");

  ScratchDir dir;
  const std::string path = dir.Write("a.s1p", text);
  // The same bound must hold when reading from disk, where the message begins with the full path
  // instead of a bare name.
  const auto read = ReadTouchstoneFile(path, TouchstoneLimits{10, 8});
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(DataOf(read).frequencies, std::vector<double>{1e9});
  EXPECT_EQ(ReadTouchstoneFile(path, TouchstoneLimits{10, 7}).error, path + ": file larger than 7 bytes");
}

TEST(TouchstoneReader, FileErrors) {
  ScratchDir dir;
  const std::string missing = (dir / "none.s2p");
  // The folder's name ends in .s2p, an extension the reader accepts, so the refusal has to come
  // from opening or reading it and not from the port count.
  const std::string folder = dir.path() + "/sub.s2p";
  std::filesystem::create_directory(folder);
  // POSIX opens a folder and fails to read it; Windows refuses to open it.
#ifdef _WIN32
  EXPECT_EQ(ReadTouchstoneFile(missing).error, missing + ": cannot open file: " + ErrorText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadTouchstoneFile(folder).error, folder + ": cannot open file: " + ErrorText(ERROR_ACCESS_DENIED));
#else
  // The ends of these messages are the system's texts for ENOENT and EISDIR.
  EXPECT_EQ(ReadTouchstoneFile(missing).error, missing + ": cannot open file: No such file or directory");
  EXPECT_EQ(ReadTouchstoneFile(folder).error, folder + ": cannot read file: Is a directory");
#endif
}

// printf's "%0W.Pf", for the layout of our own writer.
std::string Fixed(double value, int precision, int width) {
  // Ample for the values used here, which take about a dozen characters each. A much larger value
  // or precision would need a bigger buffer, since the error code of to_chars is not looked at.
  std::array<char, 64> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                 precision).ptr;
  std::string text(buffer.data(), end);
  // Padding zeros go behind a minus sign, as printf does it: -1.5 with precision 1 and width 6
  // becomes "-001.5". Text already as wide as asked is left as it is.
  const bool negative = !text.empty() && text[0] == '-';
  while (static_cast<int>(text.size()) < width) text.insert(negative ? 1 : 0, 1, '0');
  return text;
}

// Writes 201 two-port points in fixed decimals and expects each value back to within half of its
// last printed digit, plus a little slack.
TEST(TouchstoneReader, ReadsOurWritersLayoutBackToItsPrecision) {
  constexpr int kPoints = 201;
  std::vector<double> hz(kPoints);
  std::vector<std::array<double, 8>> polar(kPoints);  // magnitude, degrees for S11, S21, S12, S22
  // Only the first "!" of a line is the comment mark, so "!!!!!" must come back as four. Lines end
  // in CR LF, and the data lines below also carry a trailing tab that must not count as a field.
  std::string text =
      "!\r\n!\r\n!User Info: I'm lazy \r\n! Date: 07/02/2008  Time: 03:38:55\r\n"
      "!file created with the bench tool\r\n!!!!!\r\n# GHz s ma r 50\r\n";
  for (int i = 0; i < kPoints; ++i) {
    // Even steps from 300 kHz at i = 0 to 6 GHz at i = 200, which makes i = 1 fall on 30.2985 MHz.
    // The frequencies rise strictly, as the reader demands.
    hz[i] = 300e3 + (6e9 - 300e3) * i / (kPoints - 1);
    const double x = static_cast<double>(i) / kPoints;
    // Chosen to cover awkward values: a magnitude of exactly 0 at the first point, phases running
    // from -179.9 to nearly +179.9 degrees, and a phase of one negative unit in the last decimal.
    polar[i] = {0.5 * x, -179.9 + 359.8 * x, 0.999999 * (1 - x), 90 - 200 * x,
                0.001 + x * x, 45.123456, 1.0, -0.000001 - 120 * x};
    text += Fixed(hz[i] / 1e9, 10, 12) + "\t";
    for (double v : polar[i]) text += Fixed(v, 6, 8) + "\t";
    text += "\r\n";
  }
  const auto result = ReadTouchstone(text, "QVX_S2P_07022008_033855.s2p");
  ASSERT_TRUE(result) << result.error;
  const TouchstoneData& data = DataOf(result);
  EXPECT_EQ(data.comments,
            (std::vector<std::string>{"", "", "User Info: I'm lazy ", " Date: 07/02/2008  Time: 03:38:55",
                                      "file created with the bench tool", "!!!!"}));
  EXPECT_EQ(data.unit, TouchstoneUnit::kGHz);
  EXPECT_EQ(data.format, TouchstoneFormat::kMagnitudeAngle);
  EXPECT_EQ(data.z0.real, 50.0);
  EXPECT_TRUE(data.notices.empty());
  ASSERT_EQ(data.frequencies.size(), static_cast<std::size_t>(kPoints));
  for (int i = 0; i < kPoints; ++i) {
    SCOPED_TRACE(i);
    // The printed step is 0.1 Hz, so rounding moves a frequency by at most 0.05 Hz.
    EXPECT_NEAR(data.frequencies[i], hz[i], 0.051);  // ten decimals of GHz
    for (int k = 0; k < 4; ++k) {
      const Complex value = data.sparams[k][i];
      const double magnitude = std::hypot(value.real, value.imag);
      // Six decimals allow a rounding error of 5e-7; the rest of the tolerance covers the
      // conversion to real-imaginary form and back.
      EXPECT_NEAR(magnitude, polar[i][2 * k], 5.1e-7);
      // A magnitude of zero has no phase to recover: S11 of the first point was written with
      // -179.9 degrees but comes back as (0, 0).
      if (magnitude > 1e-3) {
        const double degrees = std::atan2(value.imag, value.real) * 180 / std::numbers::pi;
        // Brings the difference into -180 to 180 degrees, so that angles a full turn apart count
        // as equal: 180 against -180 gives 360, which becomes 0.
        double difference = std::remainder(degrees - polar[i][2 * k + 1], 360.0);
        EXPECT_NEAR(difference, 0.0, 5.1e-7);
      }
    }
  }
}

// Under a locale with a decimal comma, strtod stops at the point in "1.5" and printf writes "1,5".
// Both the reader and the info text must keep the point.
TEST(TouchstoneReader, NumbersIgnoreTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string it returned.
  const std::string saved = previous ? previous : "C";
  // A failed setlocale changes nothing, so leaving the test here needs no restoring.
  ASSERT_NE(std::setlocale(LC_ALL, kDecimalCommaLocale), nullptr)
      << kDecimalCommaLocale << " is missing: install locales-all";
  const auto result = ReadTouchstone("# MHz RI R 50.5\n1.5 0.25 -0.5\n", "a.s1p");
  const std::string info = result ? cli::FormatTouchstoneInfo(NetworkFileOf(*result.data), "a.s1p", nullptr) : "";
  // Restored before the first assertion that can end the test; otherwise a failure would leave the
  // comma locale set for the tests that run after it in this process.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(DataOf(result).frequencies[0], 1.5e6);
  EXPECT_EQ(DataOf(result).sparams[0][0], (Complex{0.25, -0.5}));
  EXPECT_NE(info.find("frequency: 1.500000 MHz to 1.500000 MHz\n"), std::string::npos) << info;
  EXPECT_NE(info.find("reference: 50.5 ohm\n"), std::string::npos) << info;
}

TEST(TouchstoneInfo, Lines) {
  const auto result = ReadTouchstone(
      "!User Info: I'm lazy \n# MHz RI R 75\n0.3 1 0 0.5 0 0.5 0 1 0\n6000 1 0 0.25 0 0.5 0 1 0\n"
      "1 1 1 1 1\n",
      "dut.s2p");
  ASSERT_TRUE(result) << result.error;
  const std::string header =
      "dut.s2p\n"
      "ports: 2\n"
      "points: 2\n"
      "frequency: 300.000000 kHz to 6.000000 GHz\n"
      "reference: 75 ohm\n"
      "format: RI, MHz\n"
      "comment: !User Info: I'm lazy \n"
      "notice: dut.s2p:5: noise parameters from this line on ignored\n";
  // Without a marker record the text ends after the header. Frequencies are printed in a fitting
  // unit and not in the file's, so 0.3 MHz reads as 300 kHz.
  EXPECT_EQ(cli::FormatTouchstoneInfo(NetworkFileOf(*result.data), "dut.s2p", nullptr), header);

  // None of the three marker frequencies is a point of the file, so the lines must come from the
  // record alone. The bandwidth is upper minus lower: 1.625 - 1.4 GHz = 225 MHz.
  MarkerRecord peak;
  peak.freq = 1.5e9;
  peak.value = {0.5, 0.0};       // -6.021 dB
  peak.lowerFreq = 1.4e9;
  peak.lowerValue = {0.0, 0.35};  // -9.119 dB
  peak.upperFreq = 1.625e9;
  peak.upperValue = {-0.36, 0.0};  // -8.874 dB
  EXPECT_EQ(cli::FormatTouchstoneInfo(NetworkFileOf(*result.data), "dut.s2p", &peak),
            header +
                "S21 peak: 1.500000 GHz, -6.021 dB\n"
                "S21 lower -3 dB point: 1.400000 GHz, -9.119 dB\n"
                "S21 upper -3 dB point: 1.625000 GHz, -8.874 dB\n"
                "S21 -3 dB bandwidth: 225.000000 MHz\n");

  // The lower side keeps its defaults and prints as "none"; with one side gone the bandwidth is
  // "unknown", not a number computed from zero.
  MarkerRecord edge;  // peak on the first point: no lower side
  edge.freq = 999.0;
  edge.value = {1.0, 0.0};
  edge.upperFreq = 2500.0;
  edge.upperValue = {0.7, 0.0};
  EXPECT_EQ(cli::FormatTouchstoneInfo(NetworkFileOf(*result.data), "dut.s2p", &edge),
            header +
                "S21 peak: 999.000000 Hz, 0.000 dB\n"
                "S21 lower -3 dB point: none\n"
                "S21 upper -3 dB point: 2.500000 kHz, -3.098 dB\n"
                "S21 -3 dB bandwidth: unknown\n");

  // With all fields at their defaults the magnitude is 0, whose logarithm is minus infinity; it
  // must print as "-inf dB".
  MarkerRecord zero;  // a trace of zeros
  EXPECT_EQ(cli::FormatTouchstoneInfo(NetworkFileOf(*result.data), "dut.s2p", &zero),
            header +
                "S21 peak: 0.000000 Hz, -inf dB\n"
                "S21 lower -3 dB point: none\n"
                "S21 upper -3 dB point: none\n"
                "S21 -3 dB bandwidth: unknown\n");
}

// An independent writer: scikit-rf writes the same network in dB and in
// real-imaginary form and prints the values it holds.
TEST(TouchstoneReader, ReadsScikitRfFiles) {
  const char* python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) GTEST_SKIP() << python << " is missing";
  // The import is tried in a separate process, and a nonzero exit skips the test instead of
  // failing it.
  if (std::system("/usr/bin/python3 -c 'import skrf' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "scikit-rf (python3-scikit-rf) is not installed for " << python;
  }
  ScratchDir dir;
  // Each "row" line holds the frequency in hertz, then real and imaginary parts in the order S11,
  // S21, S12, S22, which is the column order of a two-port file. The index pair (1, 0) is S21.
  // Python's repr prints enough digits to get the same double back.
  const std::string script = dir.Write("write.py",
                                           "import sys\n"
                                           "import numpy as np\n"
                                           "import skrf\n"
                                           "f = skrf.Frequency.from_f([0.5, 1.25, 2.0, 3.75], unit='ghz')\n"
                                           "s = np.zeros((4, 2, 2), complex)\n"
                                           "s[:, 0, 0] = [0.1 + 0.2j, -0.3 + 0.05j, 0.5 - 0.5j, 1e-4j]\n"
                                           "s[:, 1, 0] = [0.9j, -0.7, 0.25 + 0.25j, 0.81 - 0.1j]\n"
                                           "s[:, 0, 1] = [0.01, 0.02j, -0.03 - 0.01j, 0.002 + 0.003j]\n"
                                           "s[:, 1, 1] = [0.4, 0.3 - 0.1j, -0.2j, -0.6 - 0.6j]\n"
                                           "net = skrf.Network(frequency=f, s=s, z0=50, name='dut')\n"
                                           "net.write_touchstone(filename='dut_db', dir=sys.argv[1], form='db')\n"
                                           "net.write_touchstone(filename='dut_ri', dir=sys.argv[1], form='ri')\n"
                                           "for i in range(len(f.f)):\n"
                                           "    row = [f.f[i]]\n"
                                           "    for a, b in ((0, 0), (1, 0), (0, 1), (1, 1)):\n"
                                           "        row += [s[i, a, b].real, s[i, a, b].imag]\n"
                                           "    print('row', ' '.join(repr(float(v)) for v in row))\n");
  const std::string out = (dir / "values.txt");
  // The rows go to a file by redirection and are read from there; the error output is dropped.
  const std::string command = std::string(python) + " " + script + " " + dir.path() + " > " + out +
                              " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::vector<std::array<double, 9>> expected;
  {
    std::FILE* file = std::fopen(out.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string printed;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) printed.append(buffer.data(), got);
    std::fclose(file);
    std::istringstream lines(printed);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("row ", 0) != 0) continue;  // scikit-rf's own remarks
      std::array<double, 9> row{};
      // Skips the four characters of "row ". The loop below steps over blanks itself because
      // from_chars does not accept leading ones.
      const char* p = line.data() + 4;
      const char* end = line.data() + line.size();
      for (double& v : row) {
        while (p < end && *p == ' ') ++p;
        const auto parsed = std::from_chars(p, end, v);
        ASSERT_EQ(parsed.ec, std::errc()) << line;
        p = parsed.ptr;
      }
      expected.push_back(row);
    }
  }
  // One row for each of the script's four frequencies; fewer would mean that its output was not
  // understood.
  ASSERT_EQ(expected.size(), 4u);

  // Both files hold the same network, so one set of expected values serves for both and checks the
  // dB and the real-imaginary conversion against each other.
  for (const char* name : {"dut_db.s2p", "dut_ri.s2p"}) {
    SCOPED_TRACE(name);
    const auto result = ReadTouchstoneFile((dir / name));
    ASSERT_TRUE(result) << result.error;
    const TouchstoneData& data = DataOf(result);
    EXPECT_EQ(data.format,
              std::string(name) == "dut_db.s2p" ? TouchstoneFormat::kDbAngle : TouchstoneFormat::kRealImaginary);
    EXPECT_EQ(data.z0.real, 50.0);
    ASSERT_EQ(data.frequencies.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(data.frequencies[i], expected[i][0], 1e-3);
      for (std::size_t k = 0; k < 4; ++k) {
        // Column 0 is the frequency, so slot k sits in columns 1 + 2k and 2 + 2k: S21, with k = 1,
        // is in columns 3 and 4.
        ExpectComplexNear(data.sparams[k][i], {expected[i][1 + 2 * k], expected[i][2 + 2 * k]}, 1e-12);
      }
    }
  }
}

// A file of comments costs memory for the comments kept, not for every line:
// the first ones are kept and a notice counts the rest.
TEST(TouchstoneReader, CommentHeavyFileKeepsABoundedNumberOfComments) {
  std::string text = "! User Info: first\n# GHz S MA R 50\n1 0.5 0 0.9 10 0.1 0 0.5 0\n";
  for (int i = 0; i < 200000; ++i) text += "!c\n";
  const auto result = ReadTouchstone(text, "many.s2p");
  ASSERT_TRUE(result) << result.error;
  const TouchstoneData& data = DataOf(result);
  ASSERT_EQ(data.comments.size(), TouchstoneLimits{}.maxComments);
  EXPECT_EQ(data.comments.front(), " User Info: first");
  EXPECT_EQ(data.comments.back(), "c");
  EXPECT_EQ(data.notices, std::vector<std::string>{"many.s2p:1003: comment lines from here on not kept (199001)"});
  EXPECT_EQ(data.frequencies.size(), 1u);
}

}  // namespace
}  // namespace quorlin::test
