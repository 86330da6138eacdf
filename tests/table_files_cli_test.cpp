// CSV tables and CITIfiles through quorlin-cli: measure and convert write
// them by name, info and plot read them, Python's csv module and LibreOffice
// read the same numbers, and the output does not depend on the locale.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "citi/citi_reader.h"
#include "csv/csv_reader.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::test {
namespace {

// Runs both the csv module check and the script that reads LibreOffice's cells.
constexpr const char* kPython = "/usr/bin/python3";

// Runs quorlin-cli with args after the program's path. env holds NAME=value entries, and cwd
// matters where the program chooses the file name itself.
ProcessResult Cli(std::vector<std::string> args, const std::vector<std::string>& env = {},
                  const std::string& cwd = {}) {
  args.insert(args.begin(), CliPath());
  return RunProcess(args, env, cwd);
}

// A measurement of the simulated amplifier with every digit a double holds,
// its frequencies in whole hertz as measured.
std::string MeasuredS2p(const ScratchDir& dir) {
  const std::string path = dir / "amp.s2p";
  const ProcessResult r =
      Cli({"--bus", "sim", "measure", "--format", "ri", "--digits", "17", "--freq-unit", "hz", "-o", path});
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. After a
  // failure the path is still returned, and the caller's own read or conversion shows the problem
  // again.
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  return path;
}

// Each value of a within a relative 10^-digits of b's.
void ExpectWithinDigits(const TwoPort& a, const TwoPort& b, int digits) {
  // The ports and the point counts have to agree before the loops index both sides. A failed
  // ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(a.ports, b.ports);
  ASSERT_EQ(a.frequencies.size(), b.frequencies.size());
  const double share = std::pow(10.0, -digits);
  for (std::size_t i = 0; i < a.frequencies.size(); ++i) {
    // Frequencies get a fixed relative tolerance whatever digits says: at 3 GHz it is 0.003 Hz.
    ASSERT_NEAR(a.frequencies[i], b.frequencies[i], b.frequencies[i] * 1e-12) << i;
    // A one-port holds only its first parameter, so the others are not read.
    for (std::size_t k = 0; k < (a.ports == 1 ? 1u : 4u); ++k) {
      const Complex x = a.sparams[k][i];
      const Complex y = b.sparams[k][i];
      // The tolerance follows the size of the whole complex number, because rounding a magnitude
      // or an angle moves both parts by a share of it. For 3+4i and 8 digits it is 5e-8 for either
      // part, even if one part is nearly zero. The small constant keeps it above zero where b is
      // exactly zero.
      const double tolerance = std::hypot(y.real, y.imag) * share + 1e-15;
      ASSERT_NEAR(x.real, y.real, tolerance) << "S" << k << " point " << i;
      ASSERT_NEAR(x.imag, y.imag, tolerance) << "S" << k << " point " << i;
    }
  }
}

// The measured Touchstone file is the reference throughout. The first half demands bit-exact
// values, the second sends rounded decibel values through a CSV table and on to two other formats.
TEST(TableFiles, ConvertRoundTripsThroughCsvAndCiti) {
  ScratchDir dir;
  const std::string s2p = MeasuredS2p(dir);
  const TouchstoneResult source = ReadTouchstoneFile(s2p);
  ASSERT_TRUE(source) << source.error;

  // By default every digit: the numbers come back exactly.
  const std::string csv = dir / "amp.csv";
  const std::string cti = dir / "amp.cti";
  for (const std::string& out : {csv, cti}) {
    // Real and imaginary parts are asked for because a detour through magnitude and angle would
    // round, and the comparison below is exact.
    const ProcessResult r = Cli({"convert", s2p, "-o", out, "--format", "ri"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + out + " (201 points)\n");
  }
  const Result<CsvData> table = ReadCsvFile(csv);
  const Result<CitiData> citi = ReadCitiFile(cti);
  ASSERT_TRUE(table) << table.failure().text;
  ASSERT_TRUE(citi) << citi.failure().text;
  // Both results derive from TwoPort; the casts give the list one element type.
  for (const TwoPort* read : {static_cast<const TwoPort*>(&*table), static_cast<const TwoPort*>(&*citi)}) {
    // Compared with ==, not a tolerance. The table gives its frequencies in GHz by default, so
    // they too have to survive the change of unit and back.
    EXPECT_EQ(read->frequencies, source.data->frequencies);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(read->sparams[k], source.data->sparams[k]) << k;
  }
  EXPECT_TRUE(table->comments.empty());  // a plain table has none
  // A CITIfile carries the source's comments without being asked, while a CSV table needs --header
  // full, as used below.
  EXPECT_EQ(citi->comments, source.data->comments);
  // The evenly spaced frequencies were written as a segment list, and the reader has to have kept
  // it.
  EXPECT_TRUE(citi->segments);

  // With fewer digits, in another form and unit, and back to Touchstone.
  const std::string db = dir / "db.csv";
  // The full header puts the comments into the table, without which the comparison of comments
  // after the return to Touchstone would fail.
  ASSERT_EQ(Cli({"convert", s2p, "-o", db, "--format", "db", "--freq-unit", "mhz", "--digits", "9", "--header", "full"})
                .exitStatus,
            0);
  const std::string back = dir / "back.s2p";
  const ProcessResult r = Cli({"convert", db, "-o", back, "--format", "ri", "--digits", "17"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const TouchstoneResult returned = ReadTouchstoneFile(back);
  ASSERT_TRUE(returned) << returned.error;
  // One digit looser than the nine written, because rounded angles and levels turn into slightly
  // larger errors. An angle of 123.456789 degrees may be off by 5e-7 degrees, about 8.7e-9
  // radians, which is just inside 1e-8.
  ExpectWithinDigits(*returned.data, *source.data, 8);
  EXPECT_EQ(returned.data->comments, source.data->comments);
  const std::string citi9 = dir / "nine.citi";
  // Starts again from the rounded table, not from the measured file, so the same tolerance
  // applies.
  ASSERT_EQ(Cli({"convert", db, "-o", citi9, "--digits", "9"}).exitStatus, 0);
  const Result<CitiData> nine = ReadCitiFile(citi9);
  ASSERT_TRUE(nine) << nine.failure().text;
  ExpectWithinDigits(*nine, *source.data, 8);
}

// The type comes from the extension of the output name, from --format when the output is "-", and
// from --format again when no name is given at all.
TEST(TableFiles, MeasureWritesTheTypeItsNameSays) {
  ScratchDir dir;
  const std::string cti = dir / "amp.cti";
  const std::string csv = dir / "amp.csv";
  const std::string full = dir / "full.csv";
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "-o", cti, "--user-info", "bench 3"}).exitStatus, 0);
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "-o", csv, "--format", "db"}).exitStatus, 0);
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "-o", full, "--header", "full"}).exitStatus, 0);

  const std::string citiText = ReadWholeFile(cti);
  // rfind from position 0 finds a match only at the very start, so this tests the beginning of the
  // text, here and below.
  EXPECT_EQ(citiText.rfind("CITIFILE A.01.01\r\nNAME DATA\r\nCOMMENT \r\nCOMMENT \r\nCOMMENT User Info: bench 3 \r\n", 0),
            0u)
      << citiText.substr(0, 200);
  EXPECT_NE(citiText.find("\r\nCOMMENT YEAR MONTH DAY HOUR MINUTE SECONDS\r\nCONSTANT TIME "), std::string::npos);
  // Start, stop and point count: 201 points from 300 kHz to 3 GHz are 200 steps of 14998500 Hz.
  EXPECT_NE(citiText.find("\r\nSEG_LIST_BEGIN\r\nSEG 300000 3000000000 201\r\nSEG_LIST_END\r\n"), std::string::npos);
  const Result<CitiData> citi = ReadCitiFile(cti);
  ASSERT_TRUE(citi) << citi.failure().text;
  EXPECT_EQ(citi->points(), 201u);
  EXPECT_TRUE(citi->time);

  const std::string table = ReadWholeFile(csv);
  // Without --header the first line is already the column names, with no comment lines above it.
  EXPECT_EQ(table.rfind("Frequency (GHz),S11 magnitude (dB),S11 angle (deg),S21 magnitude (dB),", 0), 0u);
  const std::string withComments = ReadWholeFile(full);
  EXPECT_EQ(withComments.rfind("#\r\n#\r\n#User Info: I'm lazy \r\n# Date: ", 0), 0u) << withComments.substr(0, 120);
  EXPECT_NE(withComments.find("\r\n# Identification: QUORLIN SIMULATED VNA,SIM-2P,"), std::string::npos);
  // No --format was given for this file, so its columns are plain magnitude and angle, without
  // "(dB)".
  EXPECT_NE(withComments.find("\r\nFrequency (GHz),S11 magnitude,S11 angle (deg),"), std::string::npos);

  // A series numbers its tables; standard output takes the type asked for.
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "--repeat", "2", "-o", dir / "run.csv"}).exitStatus, 0);
  // The number goes between the stem and the extension, so the extension still selects a table for
  // each file.
  EXPECT_TRUE(std::filesystem::exists(dir / "run_001.csv"));
  EXPECT_TRUE(ReadCsvFile(dir / "run_002.csv"));
  // The name "-" has no extension, so only --format can choose the type.
  const ProcessResult piped = Cli({"--bus", "sim", "measure", "-o", "-", "--format", "citi"});
  ASSERT_EQ(piped.exitStatus, 0) << piped.err;
  EXPECT_TRUE(ReadCiti(piped.out, "stdout"));
  // The closing message goes to standard error, which leaves nothing but the file's text on
  // standard output.
  EXPECT_EQ(piped.err, "wrote - (201 points)\n");
  // --format names the type and the value form both.
  const ProcessResult pipedDb = Cli({"--bus", "sim", "measure", "-o", "-", "--format", "csv", "--format", "db"});
  ASSERT_EQ(pipedDb.exitStatus, 0) << pipedDb.err;
  EXPECT_EQ(pipedDb.out.rfind("Frequency (GHz),S11 magnitude (dB),S11 angle (deg),", 0), 0u)
      << pipedDb.out.substr(0, 80);
  // Without -o, the default name takes the type's extension.
  ScratchDir named;
  // Runs inside a fresh directory, so that whatever is found there afterwards was created under
  // the default name.
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "--format", "citi"}, {}, named.path()).exitStatus, 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(named.path()))
    names.push_back(entry.path().filename().string());
  // Exactly one file, checked before names[0] is used.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("QVX_S2P_", 0), 0u);
  EXPECT_EQ(std::filesystem::path(names[0]).extension(), ".cti");
}

// Each file is read under its usual name and as a copy whose extension says nothing about its
// type, so the copy can be recognised only by its content.
TEST(TableFiles, InfoAndPlotReadCitiAndCsvByNameOrContent) {
  ScratchDir dir;
  const std::string s2p = MeasuredS2p(dir);
  const std::string cti = dir / "amp.cti";
  ASSERT_EQ(Cli({"convert", s2p, "-o", cti}).exitStatus, 0);
  std::filesystem::copy_file(cti, dir / "amp.dat");
  for (const std::string& path : {cti, dir / "amp.dat"}) {
    const ProcessResult info = Cli({"info", path});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("\nports: 2\npoints: 201\nfrequency: 300.000000 kHz to 3.000000 GHz\n"
                            "reference: 50 ohm\nformat: CITIfile A.01.01, RI, Hz\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("\ncomment: COMMENT file created with Quorlin "), std::string::npos) << info.out;
    // The package is the NAME line of the CITIfile, and SEG_LIST says that the frequencies were
    // given as a segment and not one by one.
    EXPECT_NE(info.out.find("\npackage: DATA\nfrequencies: SEG_LIST\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nS21 peak: "), std::string::npos) << info.out;
  }
  const std::string csv = dir / "amp.csv";
  // The form and unit chosen here have to reappear in the format line of info, which shows that
  // they are taken from the table's header row.
  ASSERT_EQ(Cli({"convert", s2p, "-o", csv, "--format", "db", "--freq-unit", "mhz"}).exitStatus, 0);
  std::filesystem::copy_file(csv, dir / "amp.txt");
  for (const std::string& path : {csv, dir / "amp.txt"}) {
    const ProcessResult info = Cli({"info", path});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("\nformat: CSV, DB, MHz\n"), std::string::npos) << info.out;
  }
  // The second line asks for zero points. The message has to name the file and that line, in the
  // form path:line: reason.
  const ProcessResult broken = Cli({"info", dir.Write("bad.cti", "CITIFILE A.01.01\nVAR FREQ MAG 0\n")});
  EXPECT_EQ(broken.exitStatus, 1);
  EXPECT_EQ(broken.err, dir / "bad.cti" + ":2: the point count must be a whole number from 1, not '0'\n");
#ifdef QUORLIN_HAVE_PLOT
  // Built only with plotting support. The size limit shows that a picture of some substance was
  // written, not what it shows.
  for (const std::string& path : {cti, csv}) {
    const std::string png = path + ".png";
    const ProcessResult drawn = Cli({"plot", path, "-o", png});
    ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
  }
#endif
}

// Exit status 2 marks a command line that contradicts itself, found from the options and names
// alone. Status 1 marks a valid command whose data the chosen type cannot hold, which is known
// only after the input has been read.
TEST(TableFiles, OptionsATypeCannotHoldAreRefused) {
  ScratchDir dir;
  // A one-port with a reference of 75 ohms, for the two cases that fail on the data.
  const std::string ohms75 = dir.Write("z75.s1p", "# MHz S RI R 75\n1 0.5 0\n");
  const struct {
    std::vector<std::string> args;
    int exitStatus;
    std::string err;
  } cases[] = {
      {{"--bus", "sim", "measure", "-o", dir / "x.csv", "--touchstone", "2"}, 2,
       "quorlin-cli: --touchstone is for Touchstone files, not a CSV table (" + (dir / "x.csv") + ")"},
      {{"--bus", "sim", "measure", "-o", dir / "x.cti", "--freq-unit", "mhz"}, 2,
       "quorlin-cli: a CITIfile gives its frequencies in Hz: --freq-unit does not apply (" + (dir / "x.cti") + ")"},
      {{"--bus", "sim", "measure", "-o", dir / "x.citi", "--format", "db"}, 2,
       "quorlin-cli: a CITIfile holds real and imaginary parts: only --format ri applies (" + (dir / "x.citi") + ")"},
      {{"--bus", "sim", "measure", "-o", dir / "x.csv", "--format", "citi"}, 2,
       "quorlin-cli: --format asks for a CITIfile, the name " + (dir / "x.csv") + " for a CSV table"},
      {{"convert", ohms75, "-o", dir / "x.csv", "--format", "xlsx"}, 2,
       "quorlin-cli: --format must be ma, db or ri, or the file type touchstone, csv or citi, not \"xlsx\""},
      {{"convert", ohms75, "-o", dir / "x.cti"}, 1,
       "error writing file: a CITIfile holds S-parameters for 50 ohms only, not 75 ohms"},
      {{"convert", ohms75, "-o", dir / "x.csv"}, 1,
       "error writing file: a CSV table holds S-parameters for 50 ohms only, not 75 ohms"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << c.err;
    // Only the first line of standard error is compared, so further lines may follow it.
    EXPECT_EQ(SplitLines(r.err).front(), c.err);
  }
  // None of the refused commands may leave a file behind, not even an empty one.
  for (const char* name : {"x.csv", "x.cti", "x.citi"}) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
}

// German writes a decimal comma, which in a CSV table would also split one number into two fields.
// The locale is set for the child process alone, and both runs convert the same source, so the
// files have to match byte for byte.
TEST(TableFiles, ConvertIgnoresTheLocale) {
  ScratchDir dir;
  const std::string s2p = MeasuredS2p(dir);
  const std::vector<std::string> german{"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
  for (const char* name : {"t.csv", "t.cti"}) {
    ASSERT_EQ(Cli({"convert", s2p, "-o", dir / (std::string("c_") + name), "--digits", "6"}).exitStatus, 0);
    ASSERT_EQ(Cli({"convert", s2p, "-o", dir / (std::string("de_") + name), "--digits", "6"}, german).exitStatus, 0);
    EXPECT_EQ(ReadWholeFile(dir / (std::string("de_") + name)), ReadWholeFile(dir / (std::string("c_") + name)));
  }
  // Equality alone would also hold if both files were wrong in the same way. The first frequency,
  // 300 kHz, has to read 0.0003 in GHz, with a point.
  EXPECT_NE(ReadWholeFile(dir / "de_t.csv").find("\r\n0.0003,"), std::string::npos);
}

// The numbers of every data row as Python's csv module and float() read them.
const char* const kPythonRows =
    "import csv, sys\n"
    "with open(sys.argv[1], newline='') as f:\n"
    "    rows = list(csv.reader(f))\n"
    "print('header', '|'.join(rows[0]))\n"
    "for row in rows[1:]:\n"
    "    print(' '.join(repr(float(v)) for v in row))\n";

// The header after the frequency's, as the readers print it.
constexpr char kRiColumns[] =
    "|S11 real|S11 imaginary|S21 real|S21 imaginary|S12 real|S12 imaginary|S22 real|S22 imaginary";

// Reads what either Python script prints: a line starting with "header " goes to header, and every
// other line becomes a row of numbers. If no such line comes, header keeps the value the caller
// gave it.
std::vector<std::vector<double>> NumberRows(const std::string& printed, std::string& header) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : SplitLines(printed)) {
    if (line.rfind("header ", 0) == 0) {
      // Skips the seven characters of "header ".
      header = line.substr(7);
      continue;
    }
    std::istringstream words(line);
    std::vector<double> row;
    for (std::string word; words >> word;) {
      double v = 0;
      // Python's repr prints digits that read back as the same double, and from_chars ignores the
      // locale, so no precision is lost on the way from Python.
      std::from_chars(word.data(), word.data() + word.size(), v);
      row.push_back(v);
    }
    rows.push_back(row);
  }
  return rows;
}

// What our reader takes the columns of the table at path to be, in file order.
std::vector<std::vector<double>> OurRows(const std::string& path) {
  const Result<CsvData> read = ReadCsvFile(path);
  EXPECT_TRUE(read) << (read ? "" : read.failure().text);
  // A failed read returns no rows after the failure above is recorded, since the table must not be
  // used then.
  if (!read) return {};
  const CsvData& table = *read;
  std::vector<std::vector<double>> rows;
  for (std::size_t i = 0; i < table.points(); ++i) {
    // The reader keeps frequencies in hertz, so they are divided back into the file's unit: 300000
    // Hz in a GHz table becomes 0.0003, the number the other programs see.
    std::vector<double> row{table.frequencies[i] / table.layout.unit.hz};
    for (std::size_t k = 0; k < 4; ++k) {
      row.push_back(table.sparams[k][i].real);
      row.push_back(table.sparams[k][i].imag);
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(TableFiles, PythonsCsvModuleReadsTheSameNumbers) {
  ScratchDir dir;
  const std::string s2p = MeasuredS2p(dir);
  const std::string csv = dir / "amp.csv";
  // In hertz the frequencies need no scaling, which lets the rows below be compared exactly.
  ASSERT_EQ(Cli({"convert", s2p, "-o", csv, "--format", "ri", "--freq-unit", "hz"}).exitStatus, 0);
  const ProcessResult python = RunProcess({kPython, "-c", kPythonRows, csv});
  ASSERT_EQ(python.exitStatus, 0) << python.err;
  std::string header;
  const auto rows = NumberRows(python.out, header);
  EXPECT_EQ(header, std::string("Frequency (Hz)") + kRiColumns);
  EXPECT_EQ(rows, OurRows(csv));
  // Fixes the count as well, so that two empty results cannot pass as equal.
  EXPECT_EQ(rows.size(), 201u);
}

// LibreOffice's own import, under a decimal-comma locale with the table's
// language named as English (what a user picks in its import dialog), saved as
// flat ODF, whose cells keep the values they read.
TEST(TableFiles, LibreOfficeReadsTheSameNumbers) {
  // A missing LibreOffice fails the test with a hint, so that the check is not skipped unnoticed.
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/libreoffice")) << "install libreoffice-calc-nogui";
  ScratchDir dir;
  const std::string s2p = MeasuredS2p(dir);
  const std::string csv = dir / "amp.csv";
  ASSERT_EQ(Cli({"convert", s2p, "-o", csv, "--format", "ri"}).exitStatus, 0);
  // The profile and HOME lie in the scratch directory, so the user's own LibreOffice settings play
  // no part and everything it stores goes away with the directory.
  const ProcessResult office = RunProcess(
      {"/usr/bin/libreoffice", "-env:UserInstallation=file://" + (dir / "profile"), "--headless",
       "--infilter=CSV:44,34,76,1,,1033", "--convert-to", "fods", "--outdir", dir.path(), csv},
      {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8", "HOME=" + dir.path()});
  ASSERT_EQ(office.exitStatus, 0) << office.out << office.err;
  // The exit status alone does not prove that a file was written.
  ASSERT_TRUE(std::filesystem::exists(dir / "amp.fods")) << office.out << office.err;
  // Prints the cells in the same layout as kPythonRows, so NumberRows can read them. Runs of equal
  // cells are stored once with a repeat count and are expanded here, or the columns would shift. A
  // row whose first cell has no numeric value counts as the header; a later cell imported as text
  // makes float() fail, and with it the exit status.
  const ProcessResult cells = RunProcess(
      {kPython, "-c",
       "import sys, xml.etree.ElementTree as ET\n"
       "ns = {'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',\n"
       "      'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',\n"
       "      'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0'}\n"
       "value = '{%s}value' % ns['office']\n"
       "repeated = '{%s}number-columns-repeated' % ns['table']\n"
       "for row in ET.parse(sys.argv[1]).getroot().iter('{%s}table-row' % ns['table']):\n"
       "    cells = []\n"
       "    for c in row.findall('table:table-cell', ns):\n"
       "        cells += [c] * int(c.get(repeated, '1'))\n"
       "    texts = [''.join(p.text or '' for p in c.findall('text:p', ns)) for c in cells]\n"
       "    if not ''.join(texts):\n"
       "        continue  # the empty rows after the table\n"
       "    if cells[0].get(value) is None:\n"
       "        print('header', '|'.join(texts))\n"
       "    else:\n"
       "        print(' '.join(repr(float(c.get(value))) for c in cells))\n",
       dir / "amp.fods"});
  ASSERT_EQ(cells.exitStatus, 0) << cells.err;
  std::string header;
  const auto rows = NumberRows(cells.out, header);
  EXPECT_EQ(header, std::string("Frequency (GHz)") + kRiColumns);
  // These rows are in GHz, the table's default unit, as are the cells LibreOffice read.
  const auto expected = OurRows(csv);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Row lengths are checked before the columns are indexed on both sides.
    ASSERT_EQ(rows[i].size(), expected[i].size()) << i;
    // Rounding to 15 significant digits moves a value by at most 5e-15 of itself, so 1e-14 leaves
    // a factor of two. For an expected value of zero the tolerance is zero too, and the cell has
    // to match exactly.
    for (std::size_t c = 0; c < rows[i].size(); ++c) {
      // A spreadsheet keeps 15 significant digits of what it reads.
      EXPECT_NEAR(rows[i][c], expected[i][c], std::fabs(expected[i][c]) * 1e-14) << "row " << i << " column " << c;
    }
  }
}

}  // namespace
}  // namespace quorlin::test
