// The file layouts beyond the default one: the writer's text, the version
// 2.0 keywords read back, and the full header's lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analyzer/sweep_setup.h"
#include "touchstone/measurement_header.h"
#include "touchstone/s2p_writer.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::test {
namespace {

// One point at 300 MHz: S11 0.6-0.8j (|1|), S21 3+4j (|5|), S12 never
// measured, S22 -0.1.
struct OnePoint {
  // In the rows below this one value must come out as 0.3, 300, 300000 and 300000000, so a wrong
  // unit scale shows at once.
  double hz = 300e6;
  // The order is S11, S21, S12, S22, the 21_12 order of a two-port data line. The zero S12 tests
  // the dB form, where the logarithm has no finite value and -1000 is expected. The S22 value -0.1
  // tests the sign: magnitude 0.1 at 180 degrees, or -20 dB.
  Complex s[4] = {{0.6, -0.8}, {3, 4}, {0, 0}, {-0.1, 0}};
  // All four parameters are filled even when ports is 1. The one-port rows expect S11 alone, so
  // the writer has to go by the port count and not by which vectors hold data.
  TwoPort Data(int ports = 2) const {
    TwoPort d;
    d.ports = ports;
    d.frequencies = {hz};
    for (int k = 0; k < 4; ++k) d.sparams[k] = {s[k]};
    return d;
  }
};

// As the rows below show, digits 0 means fixed decimals, and any other count means significant
// digits with trailing zeros dropped.
TouchstoneOptions Layout(TouchstoneFormat format, TouchstoneUnit unit, int digits, int version = 1) {
  TouchstoneOptions o;
  o.format = format;
  o.unit = unit;
  o.digits = digits;
  o.version = version;
  return o;
}

// Whole files are compared byte for byte, so the CRLF line ends, the tab after the last value and
// the order of the version 2.0 keywords are all part of what is fixed here.
TEST(TouchstoneLayout, WriterText) {
  using F = TouchstoneFormat;
  using U = TouchstoneUnit;
  const OnePoint p;
  const struct {
    const char* name;
    // Empty braces take the defaults, which the first row pins as GHz, magnitude and angle, fixed
    // decimals. Fixed frequencies resolve 0.1 Hz in both units tested: ten decimals in GHz, one in
    // Hz.
    TouchstoneOptions options;
    int ports;
    // With two digits the angle 180 becomes 1.8e+02 and -53.13 becomes -53, but the frequency
    // stays 300000, where two digits would have given 3e+05.
    std::string expected;
  } rows[] = {
      {"default", {}, 2,
       "!c\r\n# GHz s ma r 50\r\n"
       "0.3000000000\t1.000000\t-53.130102\t5.000000\t53.130102\t0.000000\t0.000000\t0.100000\t180.000000\t\r\n"},
      {"RI, fixed decimals", Layout(F::kRealImaginary, U::kGHz, 0), 2,
       "!c\r\n# GHz s ri r 50\r\n"
       "0.3000000000\t0.600000\t-0.800000\t3.000000\t4.000000\t0.000000\t0.000000\t-0.100000\t0.000000\t\r\n"},
      {"DB, six digits, MHz", Layout(F::kDbAngle, U::kMHz, 6), 2,
       "!c\r\n# MHz s db r 50\r\n300\t0\t-53.1301\t13.9794\t53.1301\t-1000\t0\t-20\t180\t\r\n"},
      {"MA, two digits, kHz: the frequency keeps twelve", Layout(F::kMagnitudeAngle, U::kKHz, 2), 2,
       "!c\r\n# kHz s ma r 50\r\n300000\t1\t-53\t5\t53\t0\t0\t0.1\t1.8e+02\t\r\n"},
      {"MA, fixed decimals, Hz", Layout(F::kMagnitudeAngle, U::kHz, 0), 1,
       "!c\r\n# Hz s ma r 50\r\n300000000.0\t1.000000\t-53.130102\t\r\n"},
      {"version 2.0, two-port", Layout(F::kRealImaginary, U::kGHz, 3, 2), 2,
       "!c\r\n[Version] 2.0\r\n# GHz s ri r 50\r\n[Number of Ports] 2\r\n[Two-Port Data Order] 21_12\r\n"
       "[Number of Frequencies] 1\r\n[Network Data]\r\n0.3\t0.6\t-0.8\t3\t4\t0\t0\t-0.1\t0\t\r\n[End]\r\n"},
      {"version 2.0, one-port", Layout(F::kRealImaginary, U::kGHz, 3, 2), 1,
       "!c\r\n[Version] 2.0\r\n# GHz s ri r 50\r\n[Number of Ports] 1\r\n"
       "[Number of Frequencies] 1\r\n[Network Data]\r\n0.3\t0.6\t-0.8\t\r\n[End]\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatTouchstone({"c"}, p.Data(row.ports), row.options), row.expected);
  }
}

// At seventeen digits a difference in the last bit of a double becomes visible, so the writer must
// reach the same doubles as the expressions here. Dividing 300e6 by 1e9 rounds to the double
// nearest 0.3, as the literal does; multiplying by the already rounded 1e-9 need not.
TEST(TouchstoneLayout, SeventeenDigitsAsPrintfWritesThem) {
  const OnePoint p;
  const std::string text =
      FormatTouchstone({}, p.Data(), Layout(TouchstoneFormat::kMagnitudeAngle, TouchstoneUnit::kGHz, 17));
  // Six numbers of at most 24 characters each, plus the fixed text, stay well below 400 bytes, so
  // snprintf cuts nothing off.
  char expected[400];
  // The brackets matter: 180 / pi is rounded first and then multiplied. Another order, such as
  // angle * 180 / pi, can differ in the last digit and fail the comparison.
  const double angle = std::atan2(-0.8, 0.6) * (180 / 3.14159265358979323846);
  std::snprintf(expected, sizeof expected,
                "# GHz s ma r 50\r\n%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t0\t0\t%.17g\t180\t\r\n", 0.3,
                std::hypot(0.6, -0.8), angle, 5.0, std::atan2(4.0, 3.0) * (180 / 3.14159265358979323846), 0.1);
  EXPECT_EQ(text, expected);
}

// Seventeen digits keep every double: a file read back holds what was written.
TEST(TouchstoneLayout, SeventeenDigitsReadBackExactly) {
  std::vector<double> hz(50);
  std::vector<Complex> s[4];
  for (std::size_t i = 0; i < hz.size(); ++i) {
    const double x = static_cast<double>(i);
    // The frequencies rise from 300 kHz to about 735.2 MHz in steps with a fraction of a hertz, so
    // the conversion to kHz and back works on doubles with many digits in use.
    hz[i] = 300e3 + x * 14998500.123456789;
    // The four curves mix signs, thirds and sizes down to about 1e-6. No point is zero in both
    // parts, so each one has a finite dB level and a tolerance above zero in the polar check.
    s[0].push_back({std::cos(x) / 3, std::sin(x) / 7});
    s[1].push_back({1e-6 * std::sin(x + 1), -3e-6 * x});
    s[2].push_back({-0.001 * x, 1 / (x + 3)});
    s[3].push_back({0.3, -std::sqrt(x) / 10});
  }
  TwoPort data;
  data.frequencies = hz;
  for (int k = 0; k < 4; ++k) data.sparams[k] = s[k];
  for (const auto format : {TouchstoneFormat::kRealImaginary, TouchstoneFormat::kMagnitudeAngle,
                            TouchstoneFormat::kDbAngle}) {
    for (const int version : {1, 2}) {
      SCOPED_TRACE(std::string(TouchstoneFormatName(format)) + " version " + std::to_string(version));
      const std::string text = FormatTouchstone({}, data, Layout(format, TouchstoneUnit::kHz, 17, version));
      // A version 1 file has no keyword for the port count, so the s2p ending of the name has to
      // supply it.
      const TouchstoneResult read = ReadTouchstone(text, "x.s2p");
      // ASSERT leaves the test here on a failed read, since the lines after it use read.data.
      ASSERT_TRUE(read) << read.error;
      // Exact equality is asked in all three formats, because the choice of format touches only
      // the parameters and not the frequencies.
      ASSERT_EQ(read.data->frequencies, hz);
      for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t i = 0; i < hz.size(); ++i) {
          const Complex got = read.data->sparams[k][i];
          const Complex want = s[k][i];
          if (format == TouchstoneFormat::kRealImaginary) {
            EXPECT_EQ(got, want);
          } else {
            // Polar forms cost a few rounding steps of the trigonometry.
            const double size = std::hypot(want.real, want.imag);
            // The tolerance follows the magnitude of the whole number, not of each part, because
            // an angle error moves a small part by an amount set by the large one. For S21 at i =
            // 49 the real part is about -2.6e-7 beside an imaginary part of -1.47e-4, and the
            // tolerance is about 1.5e-18.
            EXPECT_NEAR(got.real, want.real, size * 1e-14);
            EXPECT_NEAR(got.imag, want.imag, size * 1e-14);
          }
        }
      }
    }
  }
}

// Each row is either read and checked by value, or refused with the full message, including file
// name and line number. Adding a line to one of the shared pieces shifts the line numbers expected
// in many rows.
TEST(TouchstoneLayout, ReaderVersion2) {
  const std::string head = "! a comment\n[Version] 2.0\n# GHz S RI R 50\n";
  const std::string twoPort = "[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of Frequencies] 2\n";
  // The real parts count 1 to 4 at the first point and 5 to 8 at the second, so each value tells
  // its column. The second point runs over two lines, which the reader must join. The closing
  // [End] line is six characters long; the noise data row cuts off exactly those.
  const std::string points = "[Network Data]\n1 1 0 2 0 3 0 4 0\n2 5 0 6 0\n7 0 8 0\n[End]\n";
  const struct {
    const char* name;
    std::string fileName;
    std::string text;
    std::string error;   // empty: read, with S21 at the first point below
    double s21 = 0;
    // 50 comes from R 50 in the option line; the [reference] row expects 75, so the keyword wins
    // over the option line.
    double ohms = 50;
  } rows[] = {
      {"two-port, 21_12", "x.s2p", head + twoPort + points, "", 2},
      {"12_21 columns come back in file order S11 S21 S12 S22", "x.ts",
       head + "[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Number of Frequencies] 2\n" + points, "", 3},
      {"reference on its own line, keywords in any case", "x.s2p",
       head + twoPort + "[reference]\n75 75\n" + points, "", 2, 75},
      {"information block and text after [End] skipped", "x.s2p",
       head + twoPort + "[Begin Information]\n[Foo] bar\n1 2 3\n[End Information]\n" + points + "junk\n", "", 2},
      {"noise data skipped", "x.s2p",
       head + twoPort + "[Number of Noise Frequencies] 1\n" + points.substr(0, points.size() - 6) +
           "[Noise Data]\n1 2 3 4 5\n[End]\n",
       "", 2},
      {"one-port, port count from the keyword", "x.ts",
       head + "[Number of Ports] 1\n[Number of Frequencies] 1\n[Network Data]\n1 0.5 0\n[End]\n", "", 0},
      {"keyword without [Version]", "x.s2p", "# GHz S RI R 50\n[Number of Ports] 2\n",
       "x.s2p:2: keyword [Number of Ports] without [Version] 2.0"},
      {"[Version] after the option line", "x.s2p", "# GHz S RI R 50\n[Version] 2.0\n",
       "x.s2p:2: [Version] must come first, before the option line"},
      {"[Version] twice", "x.s2p", "[Version] 2.0\n[version] 2.0\n",
       "x.s2p:2: [Version] must come first, before the option line"},
      {"unknown keyword without [Version]", "x.s2p", "# GHz S RI R 50\n[Mixed-Mode Order] D2,1\n",
       "x.s2p:2: keyword [Mixed-Mode Order] without [Version] 2.0"},
      {"count spelled in another case", "x.s2p", head + "[number of frequencies] two\n",
       "x.s2p:4: [number of frequencies] needs one whole number"},
      {"version 3", "x.s2p", "[Version] 3.0\n", "x.s2p:1: only Touchstone versions 1 and 2.0 are read, not '3.0'"},
      {"ports against the name", "x.s1p", head + twoPort,
       "x.s1p:4: [Number of Ports] 2 does not match the file name"},
      {"three ports", "x.ts", head + "[Number of Ports] 3\n", "x.ts:4: only one- and two-port files are read, not 3"},
      {"no data order", "x.s2p", head + "[Number of Ports] 2\n[Number of Frequencies] 2\n" + points,
       "x.s2p:6: a two-port file needs [Two-Port Data Order]"},
      {"bad data order", "x.s2p", head + "[Number of Ports] 2\n[Two-Port Data Order] 11_22\n",
       "x.s2p:5: [Two-Port Data Order] must be 12_21 or 21_12, not '11_22'"},
      {"no frequency count", "x.s2p", head + "[Number of Ports] 2\n[Two-Port Data Order] 21_12\n" + points,
       "x.s2p:6: [Network Data] before [Number of Frequencies]"},
      {"count against the data", "x.s2p",
       head + "[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of Frequencies] 3\n" + points,
       "x.s2p:11: [Number of Frequencies] says 3, the data holds 2"},
      {"count not a number", "x.s2p", head + "[Number of Frequencies] 2x\n",
       "x.s2p:4: [Number of Frequencies] needs one whole number"},
      {"data before [Network Data]", "x.s2p", head + twoPort + "1 1 0 2 0 3 0 4 0\n",
       "x.s2p:7: data before [Network Data]"},
      {"different references", "x.s2p", head + twoPort + "[Reference] 50 75\n" + points,
       "x.s2p:7: ports with different references are not read"},
      {"too few references", "x.s2p", head + twoPort + "[Reference] 50\n",
       "x.s2p:7: [Reference] gives fewer values than there are ports"},
      {"lower matrix", "x.s2p", head + twoPort + "[Matrix Format] Lower\n",
       "x.s2p:7: only [Matrix Format] Full is read"},
      {"mixed mode", "x.s2p", head + twoPort + "[Mixed-Mode Order] D2,1 C2,1\n",
       "x.s2p:7: keyword [Mixed-Mode Order] is not read"},
      {"keyword inside the data", "x.s2p", head + twoPort + "[Network Data]\n[Reference] 50 50\n",
       "x.s2p:8: keyword [Reference] inside [Network Data]"},
      {"unknown keyword inside the data", "x.s2p", head + twoPort + "[Network Data]\n[Mixed-Mode Order] D2,1\n",
       "x.s2p:8: keyword [Mixed-Mode Order] inside [Network Data]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TouchstoneResult read = ReadTouchstone(row.text, row.fileName);
    // An empty error marks a row that must be read; the others end here, as a refused file has no
    // values to check.
    if (!row.error.empty()) {
      EXPECT_FALSE(read);
      EXPECT_EQ(read.error, row.error);
      continue;
    }
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(read.data->version, 2);
    EXPECT_EQ(read.data->z0.real, row.ohms);
    if (read.data->ports == 1) {
      // The only one-port row holds the point 1 0.5 0, so its S11 is fixed here and the s21 column
      // is not used.
      EXPECT_EQ(read.data->sparams[0][0], (Complex{0.5, 0}));
      continue;
    }
    ASSERT_EQ(read.data->frequencies.size(), 2u);
    EXPECT_EQ(read.data->sparams[1][0].real, row.s21);
    // S21 and S12 hold 2 and 3 in one order or the other, so S12 is always 5 minus S21: 3 for
    // 21_12 and 2 for 12_21. This catches a reader that moves only one of the two columns.
    EXPECT_EQ(read.data->sparams[2][0].real, 5 - row.s21);
    // The 8 stands on the continuation line of the second point, so it is found only if both lines
    // were joined.
    EXPECT_EQ(read.data->sparams[3][1].real, 8);
  }
}

TEST(TouchstoneLayout, FullHeaderLines) {
  TwoPort f;
  ConfigReadout& r = f.readout;
  // The escape character and the line end must vanish while the printable [2J stays. A line break
  // kept in the text would end the comment line and leave the rest to be read as data.
  r.identification = "ACME VNA,\x1b[2J\r\n";
  f.channel = 2;
  r.startHz = 300e3;
  r.stopHz = 3e9;
  r.points = 199;  // the readout's first count; the file has the grid's
  // Only the size matters: the entries stay zero, and the start and stop lines come from the
  // readout.
  f.frequencies.resize(201);
  // The float nearest 0.1005 is slightly off once widened to double, so printing all its digits
  // would show noise. The header is expected to give 0.1005 again.
  r.sweepTimeS = static_cast<float>(0.1005);  // a reading through single precision
  r.averagingFactor = 16;
  r.averagingOn = true;
  // The smoothing switch is left unset on purpose, and the expected line shows it as unknown
  // beside a known aperture.
  r.smoothingAperture = 1.5;
  r.refPos = 5;
  r.refVal = -10.25;
  f.bus = "prologix-tcp:bench:1234";
  f.address = 17;
  // The fields run month, day, year, hour, minute, second, then the UTC offset in minutes: -210 is
  // -(3 * 60 + 30), written as -03:30.
  f.taken = {7, 2, 2008, 3, 38, 55, -210};
  const std::vector<std::string> expected{
      " Identification: ACME VNA, [2J",
      " Channel: 2",
      " Start: 300000 Hz",
      " Stop: 3000000000 Hz",
      " Points: 201",
      " Sweep time: 0.1005 s",
      " Averaging: factor 16, on",
      " Smoothing: aperture 1.5 %, unknown",
      " Reference: position 5, value -10.25",
      " Bus: prologix-tcp:bench:1234, address 17",
      " Measured: 2008-07-02T03:38:55-03:30",
  };
  // The lines start with a blank and carry no '!', which FormatTouchstone puts in front of each
  // comment.
  EXPECT_EQ(FullHeaderComments(f), expected);
  EXPECT_EQ(Iso8601({12, 31, 2099, 23, 59, 59, 330}), "2099-12-31T23:59:59+05:30");
}

// A setting whose read failed holds the driver's stand-in 0, which the
// header must not pass off as measured; one read without fault shows its value.
TEST(TouchstoneLayout, FullHeaderShowsFailedReadsAsUnknown) {
  // One failure serves all rows. None of its text appears in the expected lines, which say just
  // "unknown".
  const Failure failed{"error in refpos", "the reading 1.000000E+308 is beyond a 32-bit float"};
  const struct {
    const char* name;
    // A pointer to member picks which of the four read records fails in this row.
    SettingRead ConfigReadout::*read;
    // Counted from 0 in the order of the full header: 6 is averaging, 7 smoothing, 8 reference. A
    // new header line before these shifts the numbers.
    std::size_t line;
    // Each of these lines joins two settings, and the one that did not fail must still show its
    // value.
    const char* expected;
  } rows[] = {
      {"reference position", &ConfigReadout::refPosRead, 8, " Reference: position unknown, value -10.25"},
      {"reference value", &ConfigReadout::refValRead, 8, " Reference: position 5, value unknown"},
      {"averaging factor", &ConfigReadout::averagingFactorRead, 6, " Averaging: factor unknown, off"},
      {"smoothing aperture", &ConfigReadout::smoothingApertureRead, 7, " Smoothing: aperture unknown, on"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new object for each row keeps the failure of one row out of the next.
    TwoPort f;
    ConfigReadout& r = f.readout;
    r.averagingFactor = 16;
    r.averagingOn = false;
    r.smoothingAperture = 1.5;
    r.smoothingOn = true;
    r.refPos = 5;
    r.refVal = -10.25;
    // All four records are first marked as read, and then the row's own is replaced by the
    // failure. The other order would wipe the failure out again.
    for (SettingRead ConfigReadout::*read : {&ConfigReadout::refPosRead, &ConfigReadout::refValRead,
                                             &ConfigReadout::averagingFactorRead, &ConfigReadout::smoothingApertureRead})
      (r.*read).sent = 1;  // read without fault: the member's value is shown
    (r.*row.read) = SettingRead{{}, failed};
    // at() throws if the header is too short, so a missing line fails the test instead of reading
    // past the end.
    EXPECT_EQ(FullHeaderComments(f).at(row.line), row.expected);
  }
}

TEST(SweepSetup, WhatTheAnalyzerWouldNotTake) {
  const struct {
    // The fields are point count, start, stop, IF bandwidth and averaging factor. Empty braces
    // leave one unset, and an unset field is not checked: a stop alone is never compared with a
    // start.
    SweepSetup setup;
    // Both limits of each range are tried, as with 3 and 1601 against 2 and 1602. For frequencies,
    // 1.2345674e9 has eight digits and would go out as 1.234567E+009, so it is refused, while the
    // computed 1.2 * 1e9 must pass even if its last bit is rounded.
    std::string error;
  } rows[] = {
      {{}, ""},
      {{3, 300e3, 6e9, {}, {}}, ""},
      {{1601, {}, {}, {}, {}}, ""},
      {{2, {}, {}, {}, {}}, "the point count must lie in 3 to 1601, not 2"},
      {{1602, {}, {}, {}, {}}, "the point count must lie in 3 to 1601, not 1602"},
      {{{}, 1e9, 1e9, {}, {}}, "the sweep start (1000000000.000000 Hz) must lie below its stop (1000000000.000000 Hz)"},
      {{{}, 2e9, 1e9, {}, {}}, "the sweep start (2000000000.000000 Hz) must lie below its stop (1000000000.000000 Hz)"},
      {{{}, -1, {}, {}, {}}, "the sweep start must be a frequency of 0 Hz or more"},
      {{{}, {}, INFINITY, {}, {}}, "the sweep stop must be a frequency of 0 Hz or more"},
      {{{}, 1.2 * 1e9, 1.3 * 1e9, {}, {}}, ""},
      {{{}, 1.2345674e9, 1.2345676e9, {}, {}},
       "the sweep start (1234567400.000000 Hz) would be sent as 1.234567E+009: a setting carries seven digits"},
      {{{}, {}, 1.23456789e9, {}, {}},
       "the sweep stop (1234567890.000000 Hz) would be sent as 1.234568E+009: a setting carries seven digits"},
      {{{}, {}, {}, 10, 1}, ""},
      {{{}, {}, {}, 6000, 999}, ""},
      {{{}, {}, {}, 9.5, {}}, "the IF bandwidth must lie in 10 to 6000 Hz, not 9.500000 Hz"},
      {{{}, {}, {}, 6001, {}}, "the IF bandwidth must lie in 10 to 6000 Hz, not 6001.000000 Hz"},
      {{{}, {}, {}, {}, 0}, "the averaging factor must lie in 1 to 999, not 0"},
      {{{}, {}, {}, {}, 1000}, "the averaging factor must lie in 1 to 999, not 1000"},
  };
  for (const auto& row : rows) {
    const Result<void> checked = CheckSweepSetup(row.setup);
    // Success is turned into an empty string so that one comparison covers both outcomes;
    // failure() is called only when the check has failed.
    EXPECT_EQ(checked ? std::string() : checked.failure().text, row.error);
  }
}

}  // namespace
}  // namespace quorlin::test
