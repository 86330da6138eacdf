// quorlin-cli's file layouts, sweep set-up, series and one-off commands, on
// the simulated analyzer; every layout read back by scikit-rf.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/scratch_dir.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::test {
namespace {

using quorlin::test::ReadWholeFile;
using quorlin::test::ScratchDir;

// An absolute path, so the interpreter does not depend on PATH. The library check and both
// scikit-rf tests start this same one.
constexpr const char* kPython = "/usr/bin/python3";

// Runs the command-line program to its end with its path put in front as the program name. The
// arguments are taken by value, so the insertion changes only this copy and a test's const table
// row can be passed as it is.
ProcessResult Cli(std::vector<std::string> args, const std::vector<std::string>& env = {},
                  const std::string& cwd = {}) {
  args.insert(args.begin(), CliPath());
  return RunProcess(args, env, cwd);
}

// Lists the direct entries of a directory by bare name. The iterator gives them in no particular
// order, so they are sorted to be compared with literal lists. An empty result is how the refusal
// tests show that no file was left behind.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The commands written to the bus, in order, from --trace output.
std::vector<std::string> Written(const std::string& trace) {
  std::vector<std::string> commands;
  for (const std::string& line : SplitLines(trace)) {
    // A match at position 0 only: error messages and other trace lines on the same stream are
    // passed over.
    if (line.rfind("ibwrt(ud=", 0) != 0) continue;
    // The three characters found here are comma, space and opening quote, so the command text
    // starts at open + 3 and runs to the next quote. In a line ending in , "POIN?;" the part kept
    // is POIN?; without its quotes.
    const std::size_t open = line.find(", \"");
    // With no opening mark found, open is npos and open + 3 wraps round to 2. The search is still
    // defined, and the test below drops its result.
    const std::size_t close = line.find('"', open + 3);
    if (open != std::string::npos && close != std::string::npos)
      commands.push_back(line.substr(open + 3, close - open - 3));
  }
  return commands;
}

// A default name with its series number: QVX_S2P_MMDDYYYY_HHMMSS_NNN.s2p.
bool IsNumberedDefaultName(const std::string& name, const std::string& number) {
  const std::string digits = "0123456789";
  // The length adds up as 8 for the prefix, 8 date digits, an underscore, 6 time digits, 4 for the
  // underscore and number, and 4 for the extension: 31. The first non-digit from position 8 must
  // be at 16, and from 17 at 23, which proves both digit runs complete. Whether the digits form a
  // real date is not checked.
  return name.size() == 31 && name.rfind("QVX_S2P_", 0) == 0 && name.find_first_not_of(digits, 8) == 16 &&
         name[16] == '_' && name.find_first_not_of(digits, 17) == 23 && name.substr(23) == "_" + number + ".s2p";
}

// Reads a file with scikit-rf. Debian 12's scikit-rf (0.15) reads version
// 2.0 files but stops at [Two-Port Data Order]; 21_12 is the column order it
// assumes anyway, so for it that one line is left out, and nothing else.
const char* const kSkrfLoad =
    "import os, sys, warnings\n"
    "warnings.simplefilter('ignore')\n"
    "import numpy as np\n"
    "import skrf\n"
    "def load(path):\n"
    "    try:\n"
    "        return skrf.Network(path)\n"
    "    except Exception:\n"
    "        lines = open(path, newline='').read().splitlines(True)\n"
    "        order = [l for l in lines if l.lower().startswith('[two-port data order]')]\n"
    "        assert len(order) == 1 and order[0].split()[-1] == '21_12', order\n"
    "        copy = path + '.skrf.s2p'\n"
    "        open(copy, 'w', newline='').write(''.join(l for l in lines if l not in order))\n"
    "        return skrf.Network(copy)\n";

// For each variant "PATH,FORMAT,DIGITS": the points and the worst error
// against the default file as a share of the two files' rounding (<= 1 is
// within it).
const char* const kSkrfCompare =
    "ref = load(sys.argv[1])\n"
    "def rounding(value, digits):\n"
    "    return 5e-7 if digits == 0 else abs(value) * 0.5 * 10.0 ** (1 - digits)\n"
    "for variant in sys.argv[2:]:\n"
    "    path, form, digits = variant.split(',')\n"
    "    digits = int(digits)\n"
    "    n = load(path)\n"
    "    assert n.s.shape == ref.s.shape, (n.s.shape, ref.s.shape)\n"
    "    worst = np.max(np.abs(n.f - ref.f) / (0.06 + ref.f * 5e-12))\n"
    "    s = n.s.flatten()\n"
    "    m = np.abs(s)\n"
    "    deg = np.degrees(np.angle(s))\n"
    "    turn = np.radians(rounding(deg, digits))\n"
    "    if form == 'ma':\n"
    "        mine = rounding(m, digits) + m * turn\n"
    "    elif form == 'db':\n"
    "        db = 20 * np.log10(np.maximum(m, 1e-300))\n"
    "        mine = m * (10 ** (rounding(db, digits) / 20) - 1) + m * turn\n"
    "    else:\n"
    "        mine = rounding(s.real, digits) + rounding(s.imag, digits)\n"
    "    # The default file: six decimals of magnitude and degrees, and its pi of 3.14159265.\n"
    "    theirs = 5e-7 + m * np.radians(5e-7) + m * 1e-8\n"
    "    share = np.abs(s - ref.s.flatten()) / ((mine + theirs) * 1.01 + 1e-12)\n"
    "    print('variant', path, len(n.f), repr(float(max(worst, np.max(share)))))\n";

bool HaveScikitRf() {
  // The path is tested first, so the import is tried only when there is an interpreter to start.
  // Callers assert on the result: without the library the tests fail, they do not skip.
  return std::filesystem::exists(kPython) &&
         RunProcess({kPython, "-c", "import skrf"}).exitStatus == 0;
}

// Measures once in the default layout and once per variant, each in its own run of the simulator,
// then hands all the files to one Python process. That compares each variant with the default
// file, so the simulator has to give the same values on every run.
TEST(ExportOptions, ScikitRfReadsEveryLayoutWithTheDefaultFilesValues) {
  ASSERT_TRUE(HaveScikitRf()) << "install python3-scikit-rf for " << kPython;
  ScratchDir dir;
  const std::string reference = dir / "default.s2p";
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "-o", reference}).exitStatus, 0);

  // The options go to the command line; format and digits tell the Python script how much rounding
  // to allow. They must agree with the options, or the wrong bound is applied. The frequency unit
  // needs no column, because the script compares frequencies as scikit-rf has converted them to
  // Hz.
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* format;
    // 0 stands for no --digits option, and the script then allows half of the sixth decimal, 5e-7.
    // Otherwise the bound is relative: with 3 digits a value of 1.00 may be off by 1 x 0.5 x 0.01
    // = 0.005.
    int digits;
  } variants[] = {
      {"db", {"--format", "db"}, "db", 0},
      {"ri", {"--format", "ri"}, "ri", 0},
      {"hz", {"--freq-unit", "hz"}, "ma", 0},
      {"khz", {"--freq-unit", "khz"}, "ma", 0},
      {"mhz", {"--freq-unit", "mhz"}, "ma", 0},
      {"digits3", {"--digits", "3"}, "ma", 3},
      {"db10", {"--format", "db", "--digits", "10"}, "db", 10},
      {"ri17", {"--format", "ri", "--digits", "17"}, "ri", 17},
      {"v2", {"--touchstone", "2"}, "ma", 0},
      {"v2mix", {"--touchstone", "2", "--format", "ri", "--freq-unit", "mhz", "--digits", "12"}, "ri", 12},
      {"full", {"--header", "full", "--format", "db"}, "db", 0},
  };
  // The two script parts are joined into one program, since the second calls the load function
  // defined in the first. After -c, sys.argv[1] is the reference file and the variants follow it.
  std::vector<std::string> args{kPython, "-c", std::string(kSkrfLoad) + kSkrfCompare, reference};
  for (const auto& v : variants) {
    const std::string path = dir / (std::string(v.name) + ".s2p");
    std::vector<std::string> measure{"--bus", "sim", "measure", "-o", path};
    measure.insert(measure.end(), v.options.begin(), v.options.end());
    const ProcessResult r = Cli(measure);
    ASSERT_EQ(r.exitStatus, 0) << v.name << ": " << r.err;
    // The script splits this at its commas into exactly three parts, so the path itself must not
    // contain one.
    args.push_back(path + "," + v.format + "," + std::to_string(v.digits));
  }
  const ProcessResult skrf = RunProcess(args);
  ASSERT_EQ(skrf.exitStatus, 0) << skrf.err;
  // Counts the result lines really checked. Without it, a script that printed nothing would let
  // the loop below pass with no comparison made.
  std::size_t seen = 0;
  for (const std::string& line : SplitLines(skrf.out)) {
    std::istringstream fields(line);
    std::string word, path;
    std::size_t points = 0;
    double share = 0;
    // Lines that do not parse as a full result are skipped here, and then show up as a shortfall
    // in the count.
    if (!(fields >> word >> path >> points >> share) || word != "variant") continue;
    SCOPED_TRACE(path);
    ++seen;
    EXPECT_EQ(points, 201u);
    // The share is the worst over all points and parameters, and over the frequencies too; 1.0
    // means the whole rounding allowance of both files is used up.
    EXPECT_LE(share, 1.0);
  }
  EXPECT_EQ(seen, std::size(variants)) << skrf.out;
}

// The default layout asked for by name is the default file, byte for byte.
TEST(ExportOptions, DefaultLayoutByNameIsTheDefaultFile) {
  ScratchDir dir;
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "-o", dir / "plain.s2p"}).exitStatus, 0);
  // The values are given here in capitals or mixed case, while the variants above use lower case,
  // so this run also covers the spelling of option values.
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "-o", dir / "named.s2p", "--format", "MA", "--freq-unit", "GHz",
                 "--touchstone", "1", "--header", "plain"})
                .exitStatus,
            0);
  std::vector<std::string> plain = SplitLines(ReadWholeFile(dir / "plain.s2p"), "\r\n");
  std::vector<std::string> named = SplitLines(ReadWholeFile(dir / "named.s2p"), "\r\n");
  // Seven lines stand before the data, the date line at index 3 and the option line at index 6,
  // then one line for each of the 201 points.
  ASSERT_EQ(plain.size(), 7u + 201u);
  ASSERT_EQ(named.size(), plain.size());
  // Only the date line may differ, by the second between the runs.
  plain.erase(plain.begin() + 3);
  // The same index goes from both lists, so the remaining lines stay paired. It also moves the
  // option line from index 6 to 5, where the last check looks for it.
  named.erase(named.begin() + 3);
  EXPECT_EQ(named, plain);
  EXPECT_EQ(plain[5], "# GHz s ma r 50");
}

// The zone is set through the environment so that the offset in the header is known beforehand.
// POSIX TZ counts westward as positive, so QRL-05:30 is a zone five and a half hours ahead of UTC,
// written as +05:30.
TEST(ExportOptions, FullHeaderOnTheSimulator) {
  ScratchDir dir;
  const std::string path = dir / "full.s2p";
  const ProcessResult r =
      Cli({"--bus", "sim", "--address", "16", "measure", "--header", "full", "--channel", "2", "-o", path},
          {"TZ=QRL-05:30"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(path), "\r\n");
  // Stops the test before the iterators and indexes below could run past the end of a short file.
  ASSERT_GT(lines.size(), 18u);
  // The ten state lines take indexes 6 to 15, right after the six lines that also open the plain
  // layout. The measuring time follows at 16, and the option line, at index 6 in a plain file,
  // moves to 17.
  const std::vector<std::string> header(lines.begin() + 6, lines.begin() + 16);
  const std::vector<std::string> expected{
      "! Identification: QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1",
      "! Channel: 2",
      "! Start: 300000 Hz",
      "! Stop: 3000000000 Hz",
      "! Points: 201",
      "! Sweep time: 0.1005 s",
      "! Averaging: factor 16, off",
      "! Smoothing: aperture 1 %, off",
      "! Reference: position 5, value 0",
      "! Bus: sim, address 16",
  };
  EXPECT_EQ(header, expected);
  // The same moment as the date line above it, with the zone's offset.
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  // All six fields must convert, or the rebuilt text below would hold the zeros they start with.
  ASSERT_EQ(std::sscanf(lines[3].c_str(), "! Date: %2d/%2d/%4d  Time: %2d:%2d:%2d", &month, &day, &year, &hour,
                        &minute, &second),
            6)
      << lines[3];
  // The date line has the month first; here the same numbers are put in year, month, day order.
  // The text comes to 37 characters, well within the buffer.
  char iso[64];
  std::snprintf(iso, sizeof iso, "! Measured: %04d-%02d-%02dT%02d:%02d:%02d+05:30", year, month, day, hour, minute,
                second);
  EXPECT_EQ(lines[16], iso);
  EXPECT_EQ(lines[17], "# GHz s ma r 50");
}

// Takes one measurement from dB to real/imaginary to magnitude/angle at nine digits, then compares
// the last file with the first. A table of refused conversions follows, each checked for its exit
// status and its exact message.
TEST(ExportOptions, ConvertRoundTripsThroughEveryFormat) {
  ScratchDir dir;
  const std::string db = dir / "a.s2p";
  // Points 0.01 Hz apart, closer than the layout's 0.1 Hz.
  const std::string fine = dir.Write("fine.s1p", "# Hz S RI R 50\n1 0.5 0\n1.01 0.5 0\n");
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "--format", "db", "--digits", "9", "-o", db}).exitStatus, 0);
  const ProcessResult toRi = Cli({"convert", db, "-o", dir / "b.s2p", "--format", "ri", "--digits", "9"});
  ASSERT_EQ(toRi.exitStatus, 0) << toRi.err;
  EXPECT_EQ(toRi.out, "wrote " + (dir / "b.s2p") + " (201 points)\n");
  ASSERT_EQ(Cli({"convert", dir / "b.s2p", "-o", dir / "c.s2p", "--format", "ma", "--digits", "9"}).exitStatus, 0);

  const TouchstoneResult first = ReadTouchstoneFile(db);
  const TouchstoneResult last = ReadTouchstoneFile(dir / "c.s2p");
  ASSERT_TRUE(first) << first.error;
  ASSERT_TRUE(last) << last.error;
  EXPECT_EQ(last.data->format, TouchstoneFormat::kMagnitudeAngle);
  // The comment lines must come through both conversions unchanged, date line included.
  EXPECT_EQ(last.data->comments, first.data->comments);
  // Compared exactly, and asserted: the loop below uses the first file's point count to index the
  // last file's values.
  ASSERT_EQ(last.data->frequencies, first.data->frequencies);
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t i = 0; i < first.data->frequencies.size(); ++i) {
      const Complex a = first.data->sparams[k][i];
      const Complex c = last.data->sparams[k][i];
      // Three roundings to nine digits, each at most half a unit in the ninth.
      const double tolerance = std::hypot(a.real, a.imag) * 1e-8 + 1e-15;
      ASSERT_NEAR(c.real, a.real, tolerance) << "S" << k << " point " << i;
      ASSERT_NEAR(c.imag, a.imag, tolerance) << "S" << k << " point " << i;
    }
  }

  // Status 2 marks a fault visible in the command line, and the message then ends with the help
  // hint. Status 1 marks one found while working on the files. The last row fails only on writing:
  // 1 and 1.01 Hz increase as read, but both become 1.0 at a resolution of 0.1 Hz.
  const struct {
    std::vector<std::string> args;
    int exitStatus;
    std::string err;
  } refusals[] = {
      {{"convert", db}, 2, "quorlin-cli: no output file given (-o OUT)\nTry 'quorlin-cli --help'.\n"},
      {{"convert", db, "-o", dir / "x.s2p", "--digits", "18"}, 2,
       "quorlin-cli: --digits must lie in 1 to 17\nTry 'quorlin-cli --help'.\n"},
      {{"convert", db, "-o", dir / "x.s2p", "--format", "xy"}, 2,
       "quorlin-cli: --format must be ma, db or ri, or the file type touchstone, csv or citi, not \"xy\"\n"
       "Try 'quorlin-cli --help'.\n"},
      {{"convert", db, "-o", dir / "x.s1p"}, 1, dir / "x.s1p" + ": a two-port network is written as .s2p\n"},
      {{"convert", dir / "missing.s2p", "-o", dir / "x.s2p"}, 1, dir / "missing.s2p" + ": cannot open file: No such file or directory\n"},
      {{"convert", db, "-o", dir / "missing/x.s2p"}, 1,
       "error opening file: " + (dir / "missing/x.s2p") + ": No such file or directory\n"},
      {{"convert", fine, "-o", dir / "x.s1p"}, 1, "error writing file: the frequencies do not increase\n"},
  };
  for (const auto& row : refusals) {
    const ProcessResult r = Cli(row.args);
    EXPECT_EQ(r.exitStatus, row.exitStatus);
    EXPECT_EQ(r.err, row.err);
  }
  // Checked after all the rows, so none of them may leave an output behind, not even the one
  // refused while writing.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.s2p"));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.s1p"));
}

// Debian 12's scikit-rf writes version 1 only: the test gives its text the
// 2.0 keywords, in the 12_21 column order so that the order is really read.
TEST(ExportOptions, AVersion2FileFromScikitRfReadsBack) {
  ASSERT_TRUE(HaveScikitRf()) << "install python3-scikit-rf for " << kPython;
  ScratchDir dir;
  const std::string v2 = dir / "skrf.s2p";
  // The script swaps columns 3-4 with 5-6 of each data line, which puts S12 ahead of S21 as 12_21
  // demands. The two parameters differ at every point, for instance 0.9j against 0.01 at the
  // first, so a reader that ignored the order keyword would fail. The values also go to standard
  // output as "row" lines, in the order S11, S21, S12, S22.
  const ProcessResult made = RunProcess(
      {kPython, "-c",
       "import sys, warnings\n"
       "warnings.simplefilter('ignore')\n"
       "import numpy as np\n"
       "import skrf\n"
       "f = skrf.Frequency.from_f([0.5, 1.25, 2.0], unit='ghz')\n"
       "s = np.zeros((3, 2, 2), complex)\n"
       "s[:, 0, 0] = [0.1 + 0.2j, -0.3 + 0.05j, 0.5 - 0.5j]\n"
       "s[:, 1, 0] = [0.9j, -0.7, 0.25 + 0.25j]\n"
       "s[:, 0, 1] = [0.01, 0.02j, -0.03 - 0.01j]\n"
       "s[:, 1, 1] = [0.4, 0.3 - 0.1j, -0.2j]\n"
       "net = skrf.Network(frequency=f, s=s, z0=75, name='dut')\n"
       "text = net.write_touchstone(return_string=True, form='ri', format_spec_A='{:.17g}',\n"
       "                            format_spec_B='{:.17g}', format_spec_freq='{:.17g}')\n"
       "out = []\n"
       "for line in text.splitlines():\n"
       "    body = line.split('!')[0].split()\n"
       "    if line.startswith('#'):\n"
       "        out += ['[Version] 2.0', line, '[Number of Ports] 2', '[Two-Port Data Order] 12_21',\n"
       "                '[Number of Frequencies] %d' % len(f.f), '[Reference] 75 75', '[Network Data]']\n"
       "    elif len(body) == 9:\n"
       "        out.append(' '.join(body[0:3] + body[5:7] + body[3:5] + body[7:9]))\n"
       "    else:\n"
       "        out.append(line)\n"
       "open(sys.argv[1], 'w').write('\\n'.join(out + ['[End]']) + '\\n')\n"
       "for i in range(len(f.f)):\n"
       "    print('row', repr(f.f[i]), ' '.join(repr(float(v)) for a, b in ((0, 0), (1, 0), (0, 1), (1, 1))\n"
       "                                      for v in (s[i, a, b].real, s[i, a, b].imag)))\n",
       v2});
  ASSERT_EQ(made.exitStatus, 0) << made.err;

  // Read through convert, so the command's own path is the one checked.
  const std::string back = dir / "back.s2p";
  // Seventeen significant digits carry any double through text and back unchanged, which is what
  // allows the exact comparisons below.
  const ProcessResult converted = Cli({"convert", v2, "-o", back, "--format", "ri", "--digits", "17"});
  ASSERT_EQ(converted.exitStatus, 0) << converted.err;
  const TouchstoneResult read = ReadTouchstoneFile(back);
  ASSERT_TRUE(read) << read.error;
  // The 75 ohms come from the [Reference] line and must survive the conversion.
  EXPECT_EQ(read.data->z0.real, 75.0);
  // Asked about the version 2.0 file itself, not the converted one. The newlines in the search
  // text make it match a whole line of the output.
  const ProcessResult info = Cli({"info", v2});
  EXPECT_NE(info.out.find("\nformat: RI, GHz, version 2.0\n"), std::string::npos) << info.out;
  std::size_t point = 0;
  for (const std::string& line : SplitLines(made.out)) {
    std::istringstream fields(line);
    std::string word;
    double f = 0;
    if (!(fields >> word >> f) || word != "row") continue;
    // An assertion, because the next lines index by point and a file with too few points would be
    // read past its end.
    ASSERT_LT(point, read.data->frequencies.size());
    EXPECT_EQ(read.data->frequencies[point], f);
    // The index runs over S11, S21, S12, S22, the order in which the script printed its pairs.
    for (std::size_t k = 0; k < 4; ++k) {
      double re = 0, im = 0;
      fields >> re >> im;
      EXPECT_EQ(read.data->sparams[k][point], (Complex{re, im})) << "S" << k << " point " << point;
    }
    ++point;
  }
  // Rows that did not parse were skipped above, so the count shows that all three points were
  // compared.
  EXPECT_EQ(point, 3u);
}

// Checks the order of the bus commands before the readout: channel first, then the point count,
// then start and stop, then the point count read back. Given a stop alone, the program first asks
// for the present sweep and sends the start it read along with the new stop. Settings travel with
// seven significant digits, so 401 points appear as 4.010000E+002.
TEST(ExportOptions, SweepSetupSendsTheSettingsFirst) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> firstCommands;  // up to the readout's "IDN?;"
    std::size_t points;
    double startHz, stopHz;
  } rows[] = {
      {"points and range",
       {"--points", "401", "--start", "1.5GHz", "--stop", "2 ghz"},
       {"DEBU ON;", "CHAN1;", "POIN 4.010000E+002 ;", "POIN?;", "STAR 1.500000E+009 ;", "STOP 2.000000E+009 ;",
        "POIN?;", "IDN?;"},
       401, 1.5e9, 2e9},
      {"channel 2, points only",
       {"--channel", "2", "--points", "3"},
       {"DEBU ON;", "CHAN2;", "POIN 3.000000E+000 ;", "POIN?;", "IDN?;"},
       3, 300e3, 3e9},
      {"5001 points in segments: the readout first, the analyzer's own sweep to put back",
       {"--points", "5001", "--start", "300kHz", "--stop", "3GHz"},
       {"DEBU ON;", "CHAN1;", "IDN?;"},
       5001, 300e3, 3e9},
      {"unit letters alone, any case",
       {"--start", "100M", "--stop", "1.2g"},
       {"DEBU ON;", "CHAN1;", "STAR 1.000000E+008 ;", "STOP 1.200000E+009 ;", "POIN?;", "IDN?;"},
       201, 100e6, 1.2e9},
      {"a stop alone keeps the analyzer's start",
       {"--stop", "450MHz"},
       {"DEBU ON;", "CHAN1;", "STAR?;", "STOP?;", "POIN?;", "STAR 3.000000E+005 ;", "STOP 4.500000E+008 ;",
        "POIN?;", "IDN?;"},
       201, 300e3, 450e6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    const std::string path = dir / "m.s2p";
    std::vector<std::string> args{"--bus", "sim", "--trace", "measure", "-o", path};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const ProcessResult r = Cli(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::string> sent = Written(r.err);
    // Needed before the resize, which would otherwise pad a short list with empty commands and
    // blur the failure.
    ASSERT_GE(sent.size(), row.firstCommands.size());
    // The readout goes on to send commands of its own after these, so only the leading part is
    // compared.
    sent.resize(row.firstCommands.size());
    EXPECT_EQ(sent, row.firstCommands);
    const TouchstoneResult read = ReadTouchstoneFile(path);
    ASSERT_TRUE(read) << read.error;
    ASSERT_EQ(read.data->frequencies.size(), row.points);
    // Only the two ends of the grid are compared, with the few last-place units that
    // EXPECT_DOUBLE_EQ allows, since the file holds GHz and the reader gives Hz.
    EXPECT_DOUBLE_EQ(read.data->frequencies.front(), row.startHz);
    EXPECT_DOUBLE_EQ(read.data->frequencies.back(), row.stopHz);
  }
}

TEST(ExportOptions, SweepSetupRefusalsSendNothing) {
  // The 5000-point row shows why some counts are refused: 2999700000 Hz divided by 4999 steps is
  // no whole number of hertz, while 4951 points give steps of 606000 Hz and 5001 give 599940 Hz.
  // Start and stop may not be equal either, as 1GHz against 1000MHz shows. A start of 1234567890
  // Hz would round to 1234568000 Hz in seven digits, so it is refused, not moved.
  const struct {
    std::vector<std::string> options;
    std::string message;
  } rows[] = {
      {{"--points", "2"}, "the analyzer sweeps 3, 11, 26, 51, 101, 201, 401, 801 or 1601 points, not 2"},
      {{"--points", "500"}, "the analyzer sweeps 3, 11, 26, 51, 101, 201, 401, 801 or 1601 points, not 500"},
      {{"--points", "1602"}, "more than 1601 points are swept in segments, which need both the start and the stop"},
      {{"--points", "5000", "--start", "300kHz", "--stop", "3GHz"},
       "5000 points from 300000 Hz to 3000000000 Hz cannot be swept as one exact grid in segments of at most 1601 "
       "points, each start and stop sent with seven digits; nearest that work: 4951 or 5001 points"},
      {{"--start", "2GHz", "--stop", "1GHz"},
       "the sweep start (2000000000.000000 Hz) must lie below its stop (1000000000.000000 Hz)"},
      {{"--start", "1GHz", "--stop", "1000MHz"},
       "the sweep start (1000000000.000000 Hz) must lie below its stop (1000000000.000000 Hz)"},
      {{"--start", "-1kHz"}, "the sweep start must be a frequency of 0 Hz or more"},
      {{"--start", "1.23456789GHz", "--stop", "1.234567999GHz"},
       "the sweep start (1234567890.000000 Hz) would be sent as 1.234568E+009: a setting carries seven digits"},
      {{"--stop", "1.5 parsecs"}, "the stop must be a frequency such as 300kHz, 1.5GHz, 100M or 2e9, not \"1.5 parsecs\""},
      {{"--start", "GHz"}, "the start must be a frequency such as 300kHz, 1.5GHz, 100M or 2e9, not \"GHz\""},
      {{"--start", "1.5 gigs"}, "the start must be a frequency such as 300kHz, 1.5GHz, 100M or 2e9, not \"1.5 gigs\""},
      {{"--start", "1.2345678G"},
       "the sweep start (1234567800.000000 Hz) would be sent as 1.234568E+009: a setting carries seven digits"},
      {{"--interval", "5"}, "--interval needs --repeat"},
      {{"--repeat", "0"}, "the repeat count must lie in 1 to 100000"},
      {{"-o", "x.s1p"}, "x.s1p: a two-port network is written as .s2p"},
      {{"--repeat", "2", "-o", "-"}, "-o - writes one file: not with --repeat"},
      {{"--repeat", "2", "-o", "/dev/null"}, "-o /dev/null is not a file: --repeat writes numbered files"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    ScratchDir dir;
    std::vector<std::string> args{"--bus", "sim", "--trace", "measure", "-o", dir / "m.s2p"};
    // The row's options come last. Where a row has its own -o, the expected message shows that it
    // replaces the one given before it.
    args.insert(args.end(), row.options.begin(), row.options.end());
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitStatus, 2);
    // The whole of standard error is compared although --trace is on: a single command on the bus
    // would add a line and fail the test. This is what proves that nothing was sent.
    EXPECT_EQ(r.err, "quorlin-cli: " + row.message + "\nTry 'quorlin-cli --help'.\n");
    EXPECT_TRUE(Entries(dir.path()).empty());
  }

  // A stop alone below the analyzer's start is known only after reading it:
  // refused then, with no setting sent. So is a start the analyzer holds with more digits than a setting carries.
  const struct {
    // Text after "sim:" changes the simulator's behaviour; here it sets the start frequency the
    // analyzer reports.
    const char* bus;
    const char* stop;
    const char* message;
  } lateRows[] = {
      {"sim", "100kHz",
       "sweep set-up refused: the sweep start (300000.000000 Hz) must lie below its stop (100000.000000 Hz)"},
      {"sim:start=1234567890", "2GHz",
       "sweep set-up refused: the analyzer's start (1234567890.000000 Hz) would be sent as 1.234568E+009: a setting "
       "carries seven digits"},
  };
  for (const auto& row : lateRows) {
    SCOPED_TRACE(row.message);
    ScratchDir dir;
    const ProcessResult r = Cli({"--bus", row.bus, "--trace", "measure", "-o", dir / "m.s2p", "--stop", row.stop});
    // Status 1, not 2: the command line was acceptable by itself, and only the analyzer's answer
    // made it impossible.
    EXPECT_EQ(r.exitStatus, 1);
    // The full list of writes, all of them queries after the set-up and channel commands, so no
    // STAR or STOP with a value went out.
    EXPECT_EQ(Written(r.err), (std::vector<std::string>{"DEBU ON;", "CHAN1;", "STAR?;", "STOP?;", "POIN?;"}));
    const std::vector<std::string> lines = SplitLines(r.err);
    // The messages share standard error with the trace, so each is looked for as one whole line
    // among the others.
    for (const char* message : {row.message, "measurement failed: no file written"})
      EXPECT_NE(std::find(lines.begin(), lines.end(), message), lines.end()) << message << " in\n" << r.err;
    EXPECT_TRUE(Entries(dir.path()).empty());
  }
}

// A set-up the analyzer does not take ends the measurement before any sweep;
// a state the full header cannot read is reported and shown as unknown.
TEST(ExportOptions, FaultsInTheSetUpAndTheStates) {
  // Two kinds of fault are told apart. When a setting fails, the measurement ends and no file
  // appears. When only a header state cannot be read, the file is still written with "unknown" in
  // that place, and neighbouring values that were read, such as the reference value, are kept.
  const struct {
    const char* bus;
    std::vector<std::string> options;
    std::vector<std::string> messages;
    const char* headerLines;  // in the file written, or null for none
  } rows[] = {
      {"sim:vanish=POIN", {"--points", "401"},
       {"error in Points (write)", "  nothing listens at address 16", "measurement failed: no file written"}, nullptr},
      {"sim:vanish=STOP", {"--start", "1GHz", "--stop", "2GHz"},
       {"error in FreqRange (write)", "  nothing listens at address 16", "measurement failed: no file written"},
       nullptr},
      {"sim:garbage=SMOOO?", {"--header", "full"},
       {"error in smoothing state", "  reply held no number: '#?\\x7f garbage, no number'"},
       "! Averaging: factor 16, off\r\n! Smoothing: aperture 1 %, unknown\r\n"},
      // A number beyond the 32-bit member: its cause told, its stand-in 0 not written as measured.
      {"sim:huge=REFP?", {"--header", "full"},
       {"error in refpos", "  the reading 1.000000E+300 is beyond a 32-bit float"},
       "! Reference: position unknown, value 0\r\n"},
      {"sim:huge=AVERFACT?", {"--header", "full"},
       {"error in averaging", "  the reading 1.000000E+300 is no 32-bit whole number"},
       "! Averaging: factor unknown, off\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bus);
    ScratchDir dir;
    const std::string path = dir / "m.s2p";
    std::vector<std::string> args{"--bus", row.bus, "measure", "-o", path};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const ProcessResult r = Cli(args);
    // The status is 1 in both cases, so a caller cannot conclude from a failure status that there
    // is no file.
    EXPECT_EQ(r.exitStatus, 1);
    // Run without --trace, so standard error holds the messages alone and the list must match
    // completely, in order.
    EXPECT_EQ(SplitLines(r.err), row.messages);
    EXPECT_EQ(std::filesystem::exists(path), row.headerLines != nullptr);
    if (row.headerLines) {
      const std::string text = ReadWholeFile(path);
      EXPECT_NE(text.find(row.headerLines), std::string::npos) << text;
    } else {
      // The directory must be empty altogether: a partial file under another name would count as a
      // failure too.
      EXPECT_TRUE(Entries(dir.path()).empty());
    }
  }
}

// With --repeat the series number goes in before the extension, so run.s2p becomes run_001.s2p and
// so on, and the plain name is never created. An interval of 0 keeps the test from waiting between
// runs.
TEST(ExportOptions, RepeatWritesNumberedFiles) {
  ScratchDir dir;
  const ProcessResult r = Cli({"--bus", "sim", "measure", "--repeat", "3", "--interval", "0", "-o", dir / "run.s2p"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "wrote " + (dir / "run_001.s2p") + " (201 points)\nwrote " + (dir / "run_002.s2p") +
                       " (201 points)\nwrote " + (dir / "run_003.s2p") + " (201 points)\n");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"run_001.s2p", "run_002.s2p", "run_003.s2p"}));
  for (const char* name : {"run_001.s2p", "run_003.s2p"}) {
    const TouchstoneResult read = ReadTouchstoneFile(dir / name);
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(read.data->frequencies.size(), 201u);
  }

  // The default name, numbered the same way.
  ScratchDir here;
  // With no -o the name is made up by the program and lands in the working directory, so the
  // process is started inside a directory of its own.
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "--repeat", "2"}, {}, here.path()).exitStatus, 0);
  const std::vector<std::string> names = Entries(here.path());
  ASSERT_EQ(names.size(), 2u);
  // The list is sorted by name; where the two time stamps are equal, the series number settles
  // which comes first.
  EXPECT_TRUE(IsNumberedDefaultName(names[0], "001")) << names[0];
  EXPECT_TRUE(IsNumberedDefaultName(names[1], "002")) << names[1];
}

// Starts the program with fork and exec because the signal has to reach it while it runs, whereas
// the Cli helper hands back a finished result. The interval of 600 s is far beyond the 60 s
// deadline, so a second run cannot begin before the signal arrives.
TEST(ExportOptions, CtrlCBetweenRunsKeepsTheWrittenFiles) {
  ScratchDir dir;
  const std::string first = dir / "run_001.s2p";
  const std::string out = dir / "out.txt";
  const std::string err = dir / "err.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The output goes to files so that the parent can watch it during the run. The child leaves
    // through _exit, which skips the exit handlers and buffered output it inherited from the test
    // process.
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    const std::string cli = CliPath();
    const std::string output = dir / "run.s2p";
    execl(cli.c_str(), cli.c_str(), "--bus", "sim", "measure", "--repeat", "3", "--interval", "600", "-o",
          output.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // One deadline covers both waiting loops, so together they poll for no more than about 60 s. The
  // steady clock is not moved by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The first file is in place, and its line printed: the series now waits.
  while (std::chrono::steady_clock::now() < deadline &&
         ReadWholeFile(out).find("run_001.s2p") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  pid_t done = 0;
  // With WNOHANG waitpid returns 0 while the child is still running and its process id once it has
  // ended, so a zero left after the loop means the deadline passed.
  while (std::chrono::steady_clock::now() < deadline && (done = waitpid(pid, &status, WNOHANG)) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The child is killed and waited for before the test gives up, so that no process is left
  // behind, still using the scratch directory.
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the series did not stop";
  }
  // The program has to catch the signal and exit by itself; death by the signal would fail here.
  // The status 130 is the shell's convention of 128 plus the signal number, 2 for SIGINT.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(ReadWholeFile(err), "stopped: 1 of 3 files written\n");
  // Apart from the two redirected outputs only the finished file is there, so the interrupted wait
  // left no trace of a second run.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"err.txt", "out.txt", "run_001.s2p"}));
  const TouchstoneResult read = ReadTouchstoneFile(first);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(read.data->frequencies.size(), 201u);
}

// A query prints the reply and a newline, a write prints nothing. Faults on the bus end with
// status 1 and faults in the command line with 2. With no listener the message names the
// connection's own DEBU ON, which goes out ahead of the user's command.
TEST(ExportOptions, WriteAndQuery) {
  const struct {
    std::vector<std::string> args;
    int exitStatus;
    std::string out;
    std::string err;
  } rows[] = {
      {{"--bus", "sim", "query", "POIN?;"}, 0, "+2.01000000000000E+002\n", ""},
      {{"--bus", "sim", "query", "IDN?;"}, 0, "QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\n", ""},
      {{"--bus", "sim", "write", "AVERON;"}, 0, "", ""},
      {{"--bus", "sim:timeout=POIN?", "query", "POIN?;"}, 1, "",
       "error in query \"POIN?;\": ERR|TIMO, EABO\n  no answer within 30 s from address 16\n"},
      {{"--bus", "sim:nolistener", "write", "PRES;"}, 1, "", "GPIBERROR_debu_on\n  nothing listens at address 16\n"},
      {{"--bus", "sim", "query"}, 2, "", "quorlin-cli: no command text given\nTry 'quorlin-cli --help'.\n"},
      {{"--bus", "sim", "write", "A;", "B;"}, 2, "",
       "quorlin-cli: unexpected argument \"B;\"\nTry 'quorlin-cli --help'.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.back());
    const ProcessResult r = Cli(row.args);
    EXPECT_EQ(r.exitStatus, row.exitStatus);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
  }

  // The bytes sent are the user's, after the connection's own set-up.
  const ProcessResult traced = Cli({"--bus", "sim", "--trace", "write", "SMOOAPER 2.5;"});
  EXPECT_EQ(Written(traced.err), (std::vector<std::string>{"DEBU ON;", "SMOOAPER 2.5;"}));
}

// Shows the same binary reply twice, as a hex dump and as escaped text, so that neither form sends
// raw control bytes to a terminal.
TEST(ExportOptions, QueryShowsABinaryForm5Reply) {
  const ProcessResult hex = Cli({"--bus", "sim", "query", "--hex", "FORM5;OUTPDATA;"});
  ASSERT_EQ(hex.exitStatus, 0) << hex.err;
  const std::vector<std::string> lines = SplitLines(hex.out);
  // "#A", the byte count 8 x 201 = 1608 = 0x0648 (low byte first), 1608 data bytes.
  ASSERT_EQ(lines.size(), (4u + 1608u + 15u) / 16u);
  EXPECT_EQ(lines.front().substr(0, 22), "00000000  23 41 48 06 ");
  // Offset, 16 hex bytes in two groups of eight, the printable ones.
  EXPECT_EQ(lines.front().substr(58, 5), "  |#A");
  // The 58 columns are 8 for the offset, 2 spaces, and two groups of 23 with 2 spaces between
  // them. Two spaces and a bar, 16 characters and a closing bar complete the line.
  EXPECT_EQ(lines.front().size(), 58u + 3u + 16u + 1u);
  // A hundred full lines cover 1600 bytes, which is 0x640, leaving 12 for the last line. Its hex
  // part is still padded to 58 columns, so only the character column is shorter.
  EXPECT_EQ(lines.back().substr(0, 10), "00000640  ");
  EXPECT_EQ(lines.back().size(), 58u + 3u + 12u + 1u) << lines.back();

  const ProcessResult text = Cli({"--bus", "sim", "query", "FORM5;OUTPDATA;"});
  ASSERT_EQ(text.exitStatus, 0) << text.err;
  // Printable bytes stay as they are and others become \x and two hex digits. The low count byte
  // 0x48 happens to be the letter H, so it appears as such, while the high byte shows as \x06.
  EXPECT_EQ(text.out.substr(0, 11), "#AH\\x06\\x9d") << text.out.substr(0, 40);
  // The length 4 is essential: the literal begins with a null byte, and without the length the set
  // would be empty and this check would pass on any output.
  EXPECT_EQ(text.out.find_first_of(std::string("\0\r\t\x1b", 4)), std::string::npos);
  EXPECT_EQ(text.out.back(), '\n');
}

}  // namespace
}  // namespace quorlin::test
