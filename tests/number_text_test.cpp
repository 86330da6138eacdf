/*
 * Holds the number formatting and parsing to outside references: printf for text, from_chars for
 * floats, and tables worked out by hand for the edges. Large sets of generated values widen the
 * comparison, from fixed seeds so that a failure comes back on the next run. The last test
 * switches the whole process to a locale with decimal commas and repeats a few conversions, first
 * directly and then through the analyzer, down to the bytes written to the bus.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analyzer_fixture.h"
#include "support/decimal_comma_locale.h"

namespace quorlin::test {
namespace {

// Rounding can carry into the exponent: 9.9999996 has seven decimals, becomes 10.000000 at six,
// and so must be printed as 1.000000E+010. Infinity is upper case here but lower case in the fixed
// format.
TEST(NumberText, ExponentMatchesPrintfWithThreeExponentDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {401, "4.010000E+002"},          {7.5, "7.500000E+000"},       {0, "0.000000E+000"},
      {-12.25, "-1.225000E+001"},      {1e9, "1.000000E+009"},       {2.5e9, "2.500000E+009"},
      {1.5e-7, "1.500000E-007"},       {1e300, "1.000000E+300"},     {9.9999996e9, "1.000000E+010"},
      {std::numeric_limits<double>::infinity(), "INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatExponent(c.value), c.text) << c.value;
}

// The width is a minimum, counting sign and point. -0.500000 has nine characters, so width 10 adds
// one zero, and that goes after the sign: -00.500000. nan is filled with spaces even when zeros
// are asked for.
TEST(NumberText, FixedMatchesPrintf) {
  const struct {
    double value;
    int precision, width;
    bool zeroPad;
    const char* text;
  } cases[] = {
      {300000, 6, 0, false, "300000.000000"},
      {2999699968.0, 6, 0, false, "2999699968.000000"},
      {0.3, 10, 12, true, "0.3000000000"},
      {10, 10, 12, true, "10.0000000000"},
      {0.5, 6, 8, true, "0.500000"},
      {-45.5, 6, 8, true, "-45.500000"},
      {-0.5, 6, 10, true, "-00.500000"},
      {0.5, 6, 10, false, "  0.500000"},
      {-std::numeric_limits<double>::infinity(), 6, 0, false, "-inf"},
      {std::nan(""), 6, 8, true, "     nan"},
  };
  std::string out;
  for (const auto& c : cases) {
    // AppendFixed adds to what is there, so the previous row's text has to go first.
    out.clear();
    AppendFixed(out, c.value, c.precision, c.width, c.zeroPad);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

// The integer shortcut must print exactly what printf prints: exact halves
// (1/128 at 6 decimals), products that round across a half, carries into a
// new leading digit, and values beyond the shortcut's range.
TEST(NumberText, FixedAndExponentAgreeWithPrintfEverywhere) {
  // 0.0078125 is an exact half at six decimals: printf rounds it to the even digit, 0.007812,
  // where plain rounding up would give 0.007813.
  std::vector<double> values{0.0078125, -0.0078125, 0.0000005, 2.5, 0.125, 1e15, 4503599627370496.0, 9.9999995,
                             0.99999995, 99999999999999.95, 5e-7, 4.9999999999999996e-7, 1e-300, -0.0, 123456.5};
  // Deterministic pseudo-random values over many magnitudes, each with its neighbours.
  std::uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits divided by 2 to the 53rd give a fraction from 0 to just below 1 without
    // rounding. The power of ten then runs from -15 to 14.
    const double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;
    const double v = (i % 2 ? -1 : 1) * mantissa * std::pow(10.0, static_cast<int>(state % 30) - 15);
    values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e308)});
  }
  // Every half at 1 decimal a double holds exactly near the shortcut's limit.
  for (double h = 0.5; h < 64; h += 1) values.push_back(h);
  char expected[512];
  std::string out;
  int mismatches = 0;
  for (const double v : values) {
    for (const int precision : {0, 1, 3, 6, 10, 14, 15, 16}) {
      out.clear();
      AppendFixed(out, v, precision);
      std::snprintf(expected, sizeof expected, "%.*f", precision, v);
      // The counter moves on a mismatch alone, and the first nine are printed. The total is
      // checked at the end, so a broken formatter fails without flooding the log.
      if (out != expected && ++mismatches < 10) ADD_FAILURE() << "%." << precision << "f of " << v << ": " << out;
      out.clear();
      AppendExponent(out, v, precision, true);
      std::snprintf(expected, sizeof expected, "%+.*E", precision, v);
      // printf writes two exponent digits at least, ours three.
      std::string printf3 = expected;
      const std::size_t e = printf3.find('E');
      // Four characters from the E on mean two exponent digits: E+02 becomes E+002 by a zero put
      // in after the sign. E-300 has five and stays as it is.
      if (printf3.size() - e == 4) printf3.insert(e + 2, "0");
      if (out != printf3 && ++mismatches < 10) ADD_FAILURE() << "%+." << precision << "E of " << v << ": " << out;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Reading skips leading blanks and stops at the first character that cannot continue the number,
// so 12abc gives 12. Text without a digit gives no value, which is not the same as 0. Too large
// gives infinity, too small gives 0. 1234567891 becomes 1234567936 because floats lie 128 apart
// there.
TEST(NumberText, ParseLikeScanfIntoAFloat) {
  const struct {
    const char* text;
    std::optional<float> value;
  } cases[] = {
      {"+2.01000000000000E+002\n", 201.0f},
      {" \t\n-3.5e-1,", -0.35f},
      {"1.234567891E+009", 1234567936.0f},
      {".5", 0.5f},
      {"7.", 7.0f},
      {"12abc", 12.0f},
      {"1e+39", std::numeric_limits<float>::infinity()},
      {"-1e+400", -std::numeric_limits<float>::infinity()},
      {"1e-60", 0.0f},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"abc", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFloatPrefix(c.text), c.value) << c.text;
}

// Numbers beyond even double's range, where the exponent's sign alone misled
// the overflow test (a fuzzing find): the leading digit's power decides.
// FORM4 fields take a fast path; it must give the float from_chars gives,
// including the decimals that lie next to a midpoint between two floats.
TEST(NumberText, FieldsReadExactlyAsFromChars) {
  // The low bits of such a generator repeat after short periods, so the lowest 11 are dropped
  // before the modulo operations below use the rest. Of the fixed texts, 16777217 lies halfway
  // between the floats 16777216 and 16777218, and the tie goes to the even one, 16777216.
  std::uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 11;
  };
  // Exact midpoints between floats near 1, written out in 15 digits or fewer.
  std::vector<std::string> texts = {"1.00000005960464", "1.0000000596046448", "16777217", "16777219",
                                    "0.500000029802322", "3.40282356779733E+38", "1.17549435082229E-38"};
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t digits = next() % 1000000000000000u;  // up to 15 digits
    // From -30 to 30, which keeps each nonzero value within the range of normal floats. Overflow
    // and underflow have tests of their own.
    const int exponent = static_cast<int>(next() % 61) - 30;
    std::string text = (next() % 2 ? "-" : " ") + std::to_string(digits / 100000000000000u) + "." +
                       std::to_string(digits % 100000000000000u) + "E" + std::to_string(exponent);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    float expected = 0;
    // from_chars accepts no leading space, so it is cut off here, while ParseFloatField gets the
    // text with it. The magnitude is read first and negated after, which gives the same float
    // because rounding to nearest is symmetric.
    const std::string_view number = std::string_view(text).substr(text.find_first_not_of(' '));
    const bool minus = number.front() == '-';
    std::from_chars(number.data() + (minus ? 1 : 0), number.data() + number.size(), expected);
    if (minus) expected = -expected;
    float got = 0;
    ASSERT_TRUE(ParseFloatField(text, got)) << text;
    ASSERT_EQ(got, expected) << text;
  }
}

// 500 sevens are about 7.8e499, so e-44 still leaves 7.8e455: infinity in spite of the negative
// exponent. In the other direction, a 1 after 500 zeros is 1e-501, and e+100 lifts it to 1e-401,
// which is 0. The twenty-digit exponent does not fit a 64-bit integer, and a zero stays zero under
// any exponent.
TEST(NumberText, ParseBeyondDoubleRange) {
  const std::string manyDigits(500, '7');
  const std::string manyZeros(500, '0');
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    std::string text;
    float value;
  } cases[] = {
      {manyDigits + "e-44", inf},
      {"-" + manyDigits + "e-100", -inf},
      {manyDigits + "." + manyDigits + "e-100", inf},
      {"0." + manyZeros + "1e+100", 0.0f},
      {"0." + manyZeros + "1e+600", inf},
      {manyDigits + "e-900", 0.0f},
      {"1e+99999999999999999999", inf},
      {"0e+99999", 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFloatPrefix(c.text), c.value) << c.text.substr(0, 40);
}

// Restores the C locale whatever the test does.
struct DecimalCommaLocale {
  // setlocale gives null and changes nothing when the locale is not installed. The setting belongs
  // to the whole process, so without the destructor later tests would run under it.
  DecimalCommaLocale() { active = std::setlocale(LC_ALL, kDecimalCommaLocale) != nullptr; }
  ~DecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }
  bool active;
};

TEST(NumberText, BytesDoNotFollowTheUserLocale) {
  DecimalCommaLocale locale;
  ASSERT_TRUE(locale.active) << kDecimalCommaLocale << " is missing: install locales-all";
  char probe[16];
  // Shows that printf itself now writes a comma. Without this the checks below could pass with no
  // locale in effect.
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the locale did not switch to decimal commas";

  EXPECT_EQ(FormatExponent(401), "4.010000E+002");
  EXPECT_EQ(FormatFixed(300000), "300000.000000");
  EXPECT_EQ(ParseFloatPrefix("1.5"), 1.5f);

  test::RecordingBus bus;
  test::AnswerTypicalConfig(bus);
  test::MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  // Must be set before GetConfig, whose report is searched for the start frequency below.
  analyzer.displaySettings = true;
  ASSERT_EQ(analyzer.Initialize(16), 0);
  ASSERT_EQ(analyzer.GetConfig(), 0);
  EXPECT_NE(log.Reports().at(0).find("start freq = 300000.000000\n"), std::string::npos);
  // A parser that followed the locale would stop at the point and lose the fraction.
  EXPECT_EQ(analyzer.sweepTime, 0.175);
  analyzer.WriteSetting("REFP", 7.5, "");
  EXPECT_EQ(bus.Written().back(), "REFP 7.500000E+000 ;");
}

}  // namespace
}  // namespace quorlin::test
