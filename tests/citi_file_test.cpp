// CITIfiles: the writer's text, the grids written as a segment, files as
// the analyzer family and other tools write them, and what is refused.
//
// Debian 12's scikit-rf (0.15) has no CITIfile reader, so the files of other
// writers are fixtures written by hand from the format's public description
// (the analyzer family's manuals: keywords, #NA device lines, SEG_LIST and
// VAR_LIST, CONSTANT TIME with its COMMENT legend, one BEGIN ... END array
// per DATA line) and from the shapes other programs give it (lower-case
// keywords, the S-matrix row by row, extra arrays, blanks around numbers).

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "citi/citi_grid.h"
#include "citi/citi_reader.h"
#include "citi/citi_writer.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

// Checks the writer by its exact text, the reader by the exact numbers it returns, and refusals by
// their exact messages. The network built here has evenly spaced points, 1499850000 Hz apart, so
// the writer gives it a segment; the round-trip test replaces the frequencies to force a list. The
// grid test between them covers the choice of one or the other. Numbers are compared with no
// tolerance, so a change in rounding, in digits printed or in the way points are regenerated shows
// up as a failure.
TwoPort ThreePoints() {
  TwoPort n;
  n.frequencies = {300000, 1500150000, 3000000000};
  n.sparams[kS11] = {{0.5, -0.25}, {0.125, 0}, {-0.75, 0.3}};
  n.sparams[kS21] = {{1, 0}, {0, 1}, {-1, 0}};
  n.sparams[kS12] = {{0.001, -0.002}, {0, 0}, {1e-9, 2.5e-7}};
  n.sparams[kS22] = {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}};
  return n;
}

TEST(CitiWriter, WritesTheHeaderASegmentAndOneArrayPerParameter) {
  // The month comes first, then the day and the year: this is 2 July 2008, written as 2008 07 02.
  // The last member, 120, leaves no trace in the text.
  const Timestamp taken{7, 2, 2008, 3, 38, 55, 120};
  // The line break inside the second comment must become a blank, or "lines" would start a line of
  // its own and be taken for a keyword. Leading and trailing blanks are kept, hence the two blanks
  // after COMMENT.
  const Result<std::string> text = FormatCiti(ThreePoints(), {"User Info: I'm lazy ", " two\nlines"}, taken);
  ASSERT_TRUE(text) << text.failure().text;
  // Arrays carry no name of their own; they belong to the DATA lines by position. The second block
  // is therefore S12 (0.001,-0.002), to match S[1,2] on the second DATA line, and changing one
  // order without the other would swap S12 and S21.
  EXPECT_EQ(*text,
            "CITIFILE A.01.01\r\n"
            "NAME DATA\r\n"
            "COMMENT User Info: I'm lazy \r\n"
            "COMMENT  two lines\r\n"
            "COMMENT YEAR MONTH DAY HOUR MINUTE SECONDS\r\n"
            "CONSTANT TIME 2008 07 02 03 38 55\r\n"
            "VAR FREQ MAG 3\r\n"
            "DATA S[1,1] RI\r\n"
            "DATA S[1,2] RI\r\n"
            "DATA S[2,1] RI\r\n"
            "DATA S[2,2] RI\r\n"
            "SEG_LIST_BEGIN\r\n"
            "SEG 300000 3000000000 3\r\n"
            "SEG_LIST_END\r\n"
            "BEGIN\r\n0.5,-0.25\r\n0.125,0\r\n-0.75,0.3\r\nEND\r\n"
            "BEGIN\r\n0.001,-0.002\r\n0,0\r\n1e-09,2.5e-07\r\nEND\r\n"
            "BEGIN\r\n1,0\r\n0,1\r\n-1,0\r\nEND\r\n"
            "BEGIN\r\n0.1,0.2\r\n0.3,0.4\r\n0.5,0.6\r\nEND\r\n");
}

TEST(CitiWriter, OnePortListsItsFrequenciesAndRefusesAnotherReference) {
  TwoPort one;
  // The other three arrays stay empty, and a single DATA line is expected.
  one.ports = 1;
  one.frequencies = {1e6, 2.5e6, 1e10 / 3};
  one.sparams[kS11] = {{0.1, 0}, {0.2, 0}, {0.3, 0}};
  // The 4 does not cut the frequencies to four digits: 10^10 / 3 comes out as 3333333333.33,
  // twelve digits. No time is given, so neither the legend nor CONSTANT TIME is written.
  const Result<std::string> text = FormatCiti(one, {}, std::nullopt, 4);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "CITIFILE A.01.01\r\nNAME DATA\r\nVAR FREQ MAG 3\r\nDATA S[1,1] RI\r\n"
            "VAR_LIST_BEGIN\r\n1000000\r\n2500000\r\n3333333333.33\r\nVAR_LIST_END\r\n"
            "BEGIN\r\n0.1,0\r\n0.2,0\r\n0.3,0\r\nEND\r\n");
  // The text has no place for a reference, and the reader reports 50 ohms, so values for 75 ohms
  // would come back with the wrong reference if they were written.
  one.z0 = {75, 0};
  const Result<std::string> refused = FormatCiti(one, {}, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.failure().text, "error writing file: a CITIfile holds S-parameters for 50 ohms only, not 75 ohms");
}

// A reader regenerates a segment's points; only grids every way of doing so
// gets bit for bit are written as one.
TEST(CitiGrid, WhichGridsAreWrittenAsASegment) {
  // Needs n of at least 2, since it divides by n - 1. The step is computed once and multiplied,
  // not added up, so the loop below can compare this way with the running sum.
  const auto linear = [](double start, double stop, int n) {
    std::vector<double> f;
    for (int i = 0; i < n; ++i) f.push_back(start + i * ((stop - start) / (n - 1)));
    return f;
  };
  // The accepted steps are exact in binary: 2999700000 / 200 = 14998500, / 1600 = 1874812.5 and /
  // 5000 = 599940. A third of a hertz is not, so its points depend on how they are computed.
  const struct {
    const char* what;
    std::vector<double> frequencies;
    // Matching ends and count are not enough: four points from 1e6 to 4e6 would regenerate 3000000
    // where the list has 3000001. The limit 2^43 is 8796093022208, so 9e12 lies above it.
    bool segment;
  } cases[] = {
      {"the simulator's 201 points", linear(3e5, 3e9, 201), true},
      {"1601 points, half-hertz steps", linear(3e5, 3e9, 1601), true},
      {"5001 points", linear(3e5, 3e9, 5001), true},
      {"two points", {1, 2}, true},
      {"one point", {1e9}, false},
      {"a step of a third of a hertz", linear(0, 1, 4), false},
      {"a start off whole hertz", {0.5, 1.5, 2.5}, false},
      {"one point off the line", {1e6, 2e6, 3e6 + 1, 4e6}, false},
      {"above 2^43 Hz", {0, 9e12}, false},
      {"a frequency list", {1e6, 2e6, 4e6}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<LinearGrid> grid = ExactLinearGrid(c.frequencies);
    ASSERT_EQ(grid.has_value(), c.segment);
    // A refused grid has no segment to regenerate points from.
    if (!grid) continue;
    // The running sum of the steps and start + i x step alike give the very frequencies.
    const double step = (c.frequencies.back() - c.frequencies.front()) / static_cast<double>(c.frequencies.size() - 1);
    // Adding up would carry any rounding error on to each later point, so after thousands of steps
    // this is the strictest of the comparisons.
    double sum = static_cast<double>(grid->startHz);
    for (std::size_t i = 0; i < c.frequencies.size(); ++i) {
      // The third way, computed from the whole-hertz ends and the count, as they stand in a SEG
      // line.
      EXPECT_EQ(SegmentPoint(static_cast<double>(grid->startHz), static_cast<double>(grid->stopHz), grid->points, i),
                c.frequencies[i]);
      EXPECT_EQ(sum, c.frequencies[i]);
      sum += step;
    }
  }
}

// The analyzer family's data file: #NA device lines, the frequencies as a
// segment, the time with its legend, values as the instrument prints them.
constexpr char kAnalyzerFile[] =
    "CITIFILE A.01.00\n"
    "#NA VERSION HP8510B.05.00\n"
    "NAME DATA\n"
    "#NA REGISTER 1\n"
    "VAR FREQ MAG 3\n"
    "DATA S[1,1] RI\n"
    "DATA S[2,1] RI\n"
    "DATA S[1,2] RI\n"
    "DATA S[2,2] RI\n"
    "SEG_LIST_BEGIN\n"
    "SEG 1000000000 3000000000 3\n"
    "SEG_LIST_END\n"
    "COMMENT YEAR MONTH DAY HOUR MINUTE SECONDS\n"
    "CONSTANT TIME 1999 02 26 17 33 53.25\n"
    "BEGIN\n-3.54545E-2,-1.38601E-3\n0.23491E-3,-1.39883E-3\n2.00382E-3,-1.40022E-3\nEND\n"
    "BEGIN\n8.5E-1,0E0\n-8.5E-1,0E0\n0E0,8.5E-1\nEND\n"
    "BEGIN\n1E-3,0\n2E-3,0\n3E-3,0\nEND\n"
    "BEGIN\n4.45404E-1,4.31518E-1\n8.34777E-1,-1.33056E-1\n-7.09137E-1,5.58410E-1\nEND\n";

TEST(CitiReader, ReadsTheAnalyzerFamilysDataFile) {
  const Result<CitiData> read = ReadCiti(kAnalyzerFile, "memory.cti");
  ASSERT_TRUE(read) << read.failure().text;
  const CitiData& d = *read;
  EXPECT_EQ(d.ports, 2);
  EXPECT_EQ(d.version, "A.01.00");
  EXPECT_EQ(d.name, "DATA");
  EXPECT_TRUE(d.segments);
  // From SEG 1000000000 3000000000 3: the step is 2e9 / 2 = 1e9.
  EXPECT_EQ(d.frequencies, (std::vector<double>{1e9, 2e9, 3e9}));
  // Nothing in the file states a reference; 50 ohms is what the reader fills in.
  EXPECT_EQ(d.z0, (Complex{50, 0}));
  EXPECT_EQ(d.sparams[kS11][0], (Complex{-3.54545e-2, -1.38601e-3}));
  // This file lists S[2,1] second, where the writer puts S[1,2]. The block has to follow the DATA
  // line's name and not a fixed order.
  EXPECT_EQ(d.sparams[kS21], (std::vector<Complex>{{0.85, 0}, {-0.85, 0}, {0, 0.85}}));
  EXPECT_EQ(d.sparams[kS12][2], (Complex{3e-3, 0}));
  EXPECT_EQ(d.sparams[kS22][2], (Complex{-7.09137e-1, 5.5841e-1}));
  EXPECT_TRUE(d.comments.empty());  // the legend is part of the time
  // The constant is kept word for word, with its 53.25 seconds, while the parsed time below holds
  // whole seconds, 53.
  EXPECT_EQ(d.constants, std::vector<std::string>{"TIME 1999 02 26 17 33 53.25"});
  ASSERT_TRUE(d.time);
  EXPECT_EQ(*d.time, (Timestamp{2, 26, 1999, 17, 33, 53, 0}));
  EXPECT_TRUE(d.notices.empty());
}

// Another program's file: a blank first line, keywords in lower case, the
// matrix row by row, a magnitude-angle, a dB-angle and a real-imaginary
// array, an array that is no S-parameter, blanks around every number, CR LF,
// comments of both kinds and a keyword the format does not define.
constexpr char kOtherToolFile[] =
    "\r\n"
    "citifile a.01.01 \r\n"
    "name terret_inner_perp \r\n"
    "! written by another tool\r\n"
    "var freq MAG 2 \r\n"
    "data S[1,1] MAGANGLE\r\n"
    "data S[1,2] DBANGLE\r\n"
    "data S[2,1] RI\r\n"
    "data S[2,2] MA\r\n"
    "data Gamma[1] RI\r\n"
    "COMMENT\tport 1 at the coupler\r\n"
    "FOO bar\r\n"
    "var_list_begin \r\n"
    "   12000000000 \r\n"
    "   1.25E10   \r\n"
    "var_list_end\r\n"
    "begin\r\n  0.5, 90 \r\n  2 , -180\r\nend\r\n"
    "begin\r\n  0, 180\r\n  20, 270\r\nend\r\n"
    "begin\r\n  -7.5E-2, -2.1E-1\r\n  9.3E-1, -2.7E-1\r\nend\r\n"
    "begin\r\n  1, 0\r\n  1, -90\r\nend\r\n"
    "begin\r\n 0, 251.5\r\n 0, 262\r\nend\r\n";

TEST(CitiReader, ReadsOtherToolsFiles) {
  const Result<CitiData> read = ReadCiti(kOtherToolFile, "hfss.citi");
  ASSERT_TRUE(read) << read.failure().text;
  const CitiData& d = *read;
  EXPECT_EQ(d.ports, 2);
  EXPECT_EQ(d.name, "terret_inner_perp");
  EXPECT_FALSE(d.segments);
  EXPECT_EQ(d.frequencies, (std::vector<double>{12e9, 12.5e9}));
  // One form is reported though the S-parameters use three; mixedFormats tells the caller not to
  // rely on it for each array.
  EXPECT_EQ(d.format, ValueFormat::kMagnitudeAngle);
  EXPECT_TRUE(d.mixedFormats);
  // 0.5 at 90 degrees is 0.5i and 2 at -180 degrees is -2, with exact zeros. A plain cosine of the
  // angle in radians would leave about 6e-17 in place of a zero, so multiples of 90 degrees must
  // come out exact.
  EXPECT_EQ(d.sparams[kS11], (std::vector<Complex>{{0, 0.5}, {-2, 0}}));
  // 0 dB is magnitude 1, turned by 180 degrees to -1; 20 dB is 10^(20/20) = 10, turned by 270
  // degrees to -10i.
  EXPECT_EQ(d.sparams[kS12], (std::vector<Complex>{{-1, 0}, {0, -10}}));
  EXPECT_EQ(d.sparams[kS21], (std::vector<Complex>{{-7.5e-2, -2.1e-1}, {9.3e-1, -2.7e-1}}));
  EXPECT_EQ(d.sparams[kS22], (std::vector<Complex>{{1, 0}, {0, -1}}));
  // After "!" the blank is kept as part of the text; after COMMENT the one separator, here a tab,
  // is dropped.
  EXPECT_EQ(d.comments, (std::vector<std::string>{" written by another tool", "port 1 at the coupler"}));
  // Line numbers count the blank first line and the "!" line. The skipped array still has its own
  // BEGIN ... END block, which must be consumed so that blocks and DATA lines stay in step.
  EXPECT_EQ(d.notices, (std::vector<std::string>{"hfss.citi:10: array 'Gamma[1]' skipped: only S-parameters are read",
                                                 "hfss.citi:12: keyword 'FOO' ignored"}));
}

TEST(CitiReader, OnePortFromAnUnindexedArraySeveralSegmentsAndALoneLegend) {
  const Result<CitiData> read = ReadCiti(
      "CITIFILE A.01.00\nNAME MEMORY\nCOMMENT YEAR MONTH DAY HOUR MINUTE SECONDS\nVAR FREQ MAG 5\nDATA S RI\n"
      "SEG_LIST_BEGIN\nSEG 1 3 3\nSEG 10 20 2\n"
      "SEG_LIST_END\nBEGIN\n1,0\n2,0\n3,0\n4,0\n5,0\nEND\n",
      "ant.cti");
  ASSERT_TRUE(read) << read.failure().text;
  EXPECT_EQ(read->ports, 1);
  // The first segment gives 1, 2, 3 and the second 10, 20; together they make the 5 points that
  // VAR announces.
  EXPECT_EQ(read->frequencies, (std::vector<double>{1, 2, 3, 10, 20}));
  EXPECT_EQ(read->sparams[kS11][4], (Complex{5, 0}));
  EXPECT_TRUE(read->sparams[kS21].empty());
  // A legend that no CONSTANT TIME follows is the file's comment.
  EXPECT_EQ(read->comments, std::vector<std::string>{"YEAR MONTH DAY HOUR MINUTE SECONDS"});
  EXPECT_FALSE(read->time);
}

TEST(CitiReader, RefusesWithTheLine) {
  const std::string head = "CITIFILE A.01.01\nVAR FREQ MAG 2\n";
  const std::string one = head + "DATA S[1,1] RI\n";
  const std::string list = "VAR_LIST_BEGIN\n1\n2\nVAR_LIST_END\n";
  const std::string block = "BEGIN\n0,0\n0,0\nEND\n";
  // A fault seen only at the end of the file points back to where the matter began: an unfinished
  // list to its VAR_LIST_BEGIN, an array without values to its DATA line. Absent S-parameters are
  // reported at the first BEGIN, because no DATA line may follow it. Names are matched without
  // regard to case but quoted as written, as in 's[1,1]'.
  const struct {
    std::string text;
    // The whole message, with file name, line and quoted word; a change of wording in the reader
    // has to be repeated here.
    std::string error;
  } cases[] = {
      {"", "x.cti: not a CITIfile: no CITIFILE line"},
      {"\nNAME DATA\n", "x.cti:2: not a CITIfile: the first keyword must be CITIFILE, not 'NAME'"},
      {"# GHz S MA R 50\n1 0 0\n", "x.cti:1: not a CITIfile: the first keyword must be CITIFILE, not '#'"},
      {"CITIFILE B.01.00\n", "x.cti:1: only CITIfile revisions A.01.xx are read, not 'B.01.00'"},
      {"CITIFILE\n", "x.cti:1: only CITIfile revisions A.01.xx are read, not ''"},
      {"CITIFILE A.01.01\nVAR TIME MAG 2\n", "x.cti:2: only frequency data (VAR FREQ) is read, not 'TIME'"},
      {"CITIFILE A.01.01\nVAR FREQ RI 2\n", "x.cti:2: VAR FREQ must be MAG, not 'RI'"},
      {"CITIFILE A.01.01\nVAR FREQ MAG\n", "x.cti:2: VAR needs a name, a format and a count"},
      {"CITIFILE A.01.01\nVAR FREQ MAG 0\n", "x.cti:2: the point count must be a whole number from 1, not '0'"},
      {"CITIFILE A.01.01\nVAR FREQ MAG 100001\n", "x.cti:2: more than 100000 points"},
      {head + "VAR FREQ MAG 2\n", "x.cti:3: a second VAR: only one independent variable (the frequency) is read"},
      {head + "DATA S[1,1]\n", "x.cti:3: DATA needs a name and a format"},
      {head + "DATA S[1,1] XY\n", "x.cti:3: unknown data format 'XY' (RI, MAGANGLE, DBANGLE or MAG)"},
      {head + "DATA S[3,1] RI\n", "x.cti:3: only one- and two-port networks are read, not 'S[3,1]'"},
      {head + "DATA S[2,1] MAG\n", "x.cti:3: 'S[2,1]' in MAG has no phase: S-parameters are read as pairs"},
      {one + "DATA s[1,1] DB\n", "x.cti:4: a second array for 's[1,1]'"},
      {"CITIFILE A.01.01\nVAR_LIST_BEGIN\n", "x.cti:2: VAR_LIST_BEGIN before VAR"},
      {one + list + list, "x.cti:8: a second frequency list (the first began on line 4)"},
      {one + block, "x.cti:4: BEGIN before the frequencies (VAR_LIST_BEGIN or SEG_LIST_BEGIN)"},
      {one + "VAR_LIST_BEGIN\n1\nVAR_LIST_END\n", "x.cti:6: the VAR_LIST holds 1 frequencies, VAR FREQ says 2"},
      {one + "VAR_LIST_BEGIN\n1\n2\n3\n", "x.cti:7: more frequencies than VAR FREQ's 2"},
      {one + "VAR_LIST_BEGIN\n1\n2,5\n", "x.cti:6: not a number: '2,5'"},
      {one + "VAR_LIST_BEGIN\n1 2\n", "x.cti:5: expected one frequency, got '1 2'"},
      {one + "VAR_LIST_BEGIN\n2\n1\n", "x.cti:6: frequency '1' not above the previous one"},
      {one + "VAR_LIST_BEGIN\n-1\n", "x.cti:5: negative frequency '-1'"},
      {one + "VAR_LIST_BEGIN\n1e999\n", "x.cti:5: number out of range: '1e999'"},
      {one + "VAR_LIST_BEGIN\n1\n", "x.cti:4: the file ends inside the VAR_LIST begun here"},
      {one + "SEG_LIST_BEGIN\nSEG 1 2 3\n", "x.cti:5: the segments hold more points than VAR FREQ's 2"},
      {one + "SEG_LIST_BEGIN\nSEG 1 2\n", "x.cti:5: SEG needs a start, a stop and a point count"},
      {one + "SEG_LIST_BEGIN\nSEG 2 1 2\n", "x.cti:5: frequency '1' not above the previous one"},
      {one + "SEG_LIST_BEGIN\n1 2 2\n", "x.cti:5: expected SEG or SEG_LIST_END in the SEG_LIST, not '1'"},
      {one + "SEG 1 2 2\n", "x.cti:4: SEG outside SEG_LIST_BEGIN ... SEG_LIST_END"},
      {one + list + "BEGIN\n0,0\nEND\n", "x.cti:10: the array 'S[1,1]' begun on line 8 holds 1 values, VAR FREQ says 2"},
      {one + list + "BEGIN\n0 0\n", "x.cti:9: expected two numbers separated by ',', got '0 0'"},
      {one + list + "BEGIN\n0,nan\n", "x.cti:9: not a finite number: 'nan'"},
      {one + list + "BEGIN\n0,0\n0,0\n0,0\n", "x.cti:11: more values than VAR FREQ's 2 (END missing?)"},
      {one + list + "BEGIN\n0,0\n", "x.cti:8: the file ends inside the array begun here"},
      {one + list + "END\n", "x.cti:8: END without BEGIN"},
      {one + list + block + block, "x.cti:12: more data arrays than DATA lines (1)"},
      {one + list + block + "DATA S[2,1] RI\n", "x.cti:12: DATA after the data arrays began"},
      {one + list + block + "CITIFILE A.01.01\n", "x.cti:12: a second package (CITIFILE) is not read: one network a file"},
      {head + "DATA S[1,1] RI\nDATA S[2,1] RI\nDATA S[1,2] RI\n" + list + block,
       "x.cti:10: a two-port network needs all four S-parameters; missing S[2,2]"},
      {head + "DATA S[2,1] RI\n" + list + block,
       "x.cti:8: a two-port network needs all four S-parameters; missing S[1,1], S[1,2], S[2,2]"},
      {head + "DATA E[1] RI\n" + list + block, "x.cti:8: no S-parameter arrays (DATA S[1,1] RI ...)"},
      {head + "DATA S[1,1] RI\nDATA E[1] RI\n" + list + block, "x.cti:4: DATA E[1] has no BEGIN ... END array"},
      {one, "x.cti:2: no frequencies (VAR_LIST_BEGIN or SEG_LIST_BEGIN) for this VAR"},
      {"CITIFILE A.01.01\nNAME DATA\n", "x.cti:2: no VAR FREQ line"},
      {head + list, "x.cti:6: no DATA arrays"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<CitiData> read = ReadCiti(c.text, "x.cti");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.failure().text, c.error);
  }
}

TEST(CitiReader, LimitsComeBeforeTheWork) {
  const std::string text = "CITIFILE A.01.01\nVAR FREQ MAG 3\nDATA S RI\nSEG_LIST_BEGIN\nSEG 1 3 3\nSEG_LIST_END\n"
                           "BEGIN\n0,0\n0,0\n0,0\nEND\n";
  EXPECT_EQ(ReadCiti(text, "x.cti", ReadLimits{2, 1000}).failure().text, "x.cti:2: more than 2 points");
  // No line number, since the size is refused for the file as a whole.
  EXPECT_EQ(ReadCiti(text, "x.cti", ReadLimits{10, 20}).failure().text, "x.cti: file larger than 20 bytes");
  std::string comments = "CITIFILE A.01.01\n";
  for (int i = 0; i < 5; ++i) comments += "COMMENT c\n";
  // The first line of text is cut off because comments already starts with CITIFILE, and a second
  // one would be refused.
  const Result<CitiData> kept =
      ReadCiti(comments + text.substr(text.find('\n') + 1), "x.cti", ReadLimits{10, 1000, 3});
  ASSERT_TRUE(kept) << kept.failure().text;
  EXPECT_EQ(kept->comments.size(), 3u);
  EXPECT_EQ(kept->notices, std::vector<std::string>{"x.cti:5: comment lines from here on not kept (2)"});
  ScratchDir dir;
  // The slash binds before the plus: the path is formed first, then the message is appended to it.
  EXPECT_EQ(ReadCitiFile(dir / "missing.cti").failure().text, dir / "missing.cti" + ": cannot open file: No such file or directory");
}

// Whatever the locale, the text is the same and reads back to the very numbers.
TEST(CitiWriter, RoundTripsExactlyUnderADecimalCommaLocale) {
  TwoPort n = ThreePoints();
  n.frequencies = {1e6 / 3, 1e9 / 7, 2.5e9};  // a list, not a segment
  // 0.1 + 0.2 is 0.30000000000000004 as a double; fifteen digits would read back as 0.3 and fail
  // the comparison below.
  n.sparams[kS11][0] = {0.1 + 0.2, -1.0 / 3};
  const Result<std::string> inC = FormatCiti(n, {"a comment"}, std::nullopt);
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string the pointer refers to.
  const std::string saved = previous ? previous : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is missing: install locales-all";
  const Result<std::string> inGerman = FormatCiti(n, {"a comment"}, std::nullopt);
  // Reading happens under the German locale too, so number parsing that follows the locale would
  // be caught. The Failure stands in when there is no text to read.
  const Result<CitiData> back = inGerman ? ReadCiti(*inGerman, "x.cti") : Result<CitiData>(Failure{"not written"});
  // Restored before the assertions, since a failing ASSERT leaves the test and would hand the
  // German locale to the tests that run after it.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(inC && inGerman);
  EXPECT_EQ(*inGerman, *inC);
  ASSERT_TRUE(back) << back.failure().text;
  EXPECT_EQ(back->frequencies, n.frequencies);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(back->sparams[k], n.sparams[k]) << k;
  EXPECT_EQ(back->comments, std::vector<std::string>{"a comment"});
  EXPECT_FALSE(back->time);
}

}  // namespace
}  // namespace quorlin::test
