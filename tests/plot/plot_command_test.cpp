/*
 * Checks captions in process, then runs the command-line program as a child process and judges it
 * by exit status, output text and the files it leaves in a scratch folder. Input is one of two
 * short Touchstone texts or a measurement taken on the simulated bus. Where the content of a
 * picture matters, its pixels are counted by colour inside the rectangles LayoutPlot gives, so the
 * layout must be computed from the same data, caption and size that the program used. Runs that
 * may draw get Qt's offscreen platform and need no display.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "plot/plot_renderer.h"
#include "plot/plot_caption.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::test {
namespace {

using namespace quorlin::plot;

// As the measure command writes it, shortened to three points.
constexpr const char* kTwoPort =
    "!\n"
    "!User Info: filter on bench 3\n"
    "! Date: 12/20/2026 10:00:00\n"
    "# GHz S MA R 50\n"
    "0.9 0.5 10 0.3 -20 0.03 -20 0.5 10\n"
    "1.0 0.05 0 0.99 -90 0.099 -90 0.05 0\n"
    "1.1 0.5 -10 0.3 -160 0.03 -160 0.5 -10\n";

// Differs from the two-port text in unit (MHz), number format (real and imaginary parts) and port
// count, so the reader has to obey the option line. It has no "User Info" line, which makes the
// caption fall back to its first comment.
constexpr const char* kOnePort =
    "! antenna, port 1\n"
    "# MHz S RI R 50\n"
    "100 0.5 0\n"
    "200 0 0.5\n";

TEST(FileCaption, TakesFileNameAndUserInfoWhileTheTracesStayTheFilesOwn) {
  const TouchstoneResult two = ReadTouchstone(kTwoPort, "bench3.s2p");
  ASSERT_TRUE(two) << two.error;
  // The folder has a space in its name and must vanish from the title. Of the three comment lines,
  // the blank one and the date lose to the user info.
  const PlotCaption p = FileCaption(two.data->comments, "/data/run 7/bench3.s2p");
  EXPECT_EQ(p.title, "bench3.s2p");
  EXPECT_EQ(p.comment, "User Info: filter on bench 3");
  const TwoPort& network = *two.data;  // drawn as read
  EXPECT_EQ(network.ports, 2);
  ASSERT_EQ(network.frequencies.size(), 3u);
  EXPECT_DOUBLE_EQ(network.frequencies[1], 1e9);
  for (const std::vector<Complex>& s : network.sparams) EXPECT_EQ(s.size(), 3u);
  EXPECT_NEAR(network.sparams[1][1].imag, -0.99, 1e-6);  // S21 at 1 GHz: 0.99 at -90 degrees
  // S12 is the third pair of a row, so 0.099 at -90 degrees gives an imaginary part of -0.099.
  // Checking S21 and S12 apart would show a swap of the two; the S11 and S22 columns are equal and
  // could not.
  EXPECT_NEAR(network.sparams[2][1].imag, -0.099, 1e-6);

  const TouchstoneResult one = ReadTouchstone(kOnePort, "ant.s1p");
  ASSERT_TRUE(one) << one.error;
  EXPECT_EQ(FileCaption(one.data->comments, "ant.s1p").comment, "antenna, port 1");
  EXPECT_EQ(one.data->ports, 1);
  EXPECT_EQ(one.data->sparams[0].size(), 2u);
  // A one-port fills index 0 and leaves the other three traces empty, so code that walks all four
  // must accept a trace without points.
  for (int k = 1; k < 4; ++k) EXPECT_TRUE(one.data->sparams[k].empty());

  EXPECT_EQ(MeasurementCaption("/runs/amp_001.s2p", "I'm lazy").title, "amp_001.s2p");
  // The prefix is added to the bare text, which gives a fresh measurement the same form of caption
  // that FileCaption takes from a written file.
  EXPECT_EQ(MeasurementCaption("/runs/amp_001.s2p", "I'm lazy").comment, "User Info: I'm lazy");
}

struct CliCase {
  const char* name;
  std::vector<std::string> args;  // after "plot"; IN and OUT/ stand for the input and the scratch folder
  int exitStatus;
  const char* errPart;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of a dump of its bytes.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class PlotCommandTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(PlotCommandTest, ExitsAndReports) {
  const CliCase& c = GetParam();
  const quorlin::test::ScratchDir dir;
  const std::string in = dir.Write("bench3.s2p", kTwoPort);
  std::vector<std::string> argv{test::CliPath(), "plot"};
  // Each argument is copied, because the parameter is const and the placeholders are replaced in
  // place: "OUT/p.png" loses its first four characters and becomes p.png in the scratch folder.
  for (std::string arg : c.args) {
    if (arg == "IN") arg = in;
    if (arg.rfind("OUT/", 0) == 0) arg = dir / arg.substr(4);
    argv.push_back(arg);
  }
  const test::ProcessResult r = test::RunProcess(argv, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
  EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
  // A case expected to succeed must write p.png. The size follows from the argument count: three
  // arguments mean the default 1000 x 750, more mean --size 640x480. A new successful case with
  // other options needs this rule changed.
  if (c.exitStatus == 0) {
    const QImage image(QString::fromStdString(dir / "p.png"));
    EXPECT_EQ(image.size(), c.args.size() > 3 ? QSize(640, 480) : QSize(1000, 750));
  }
}

// Status 2 marks a command line that is refused, status 1 an accepted one whose input file cannot
// be read: none.s2p is never written to the scratch folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlotCommandTest,
    ::testing::Values(CliCase{"DefaultSize", {"IN", "-o", "OUT/p.png"}, 0, ""},
                    CliCase{"GivenSize", {"IN", "-o", "OUT/p.png", "--size", "640x480"}, 0, ""},
                    CliCase{"NoInput", {"-o", "OUT/p.png"}, 2, "no Touchstone file"},
                    CliCase{"BadSize", {"IN", "-o", "OUT/p.png", "--size", "640"}, 2, "WIDTHxHEIGHT"},
                    CliCase{"SizeOutOfRange", {"IN", "-o", "OUT/p.png", "--size", "15x15"}, 2, "15x15"},
                    CliCase{"UnknownType", {"IN", "-o", "OUT/p.gif"}, 2, ".gif"},
                    CliCase{"MissingInput", {"OUT/none.s2p", "-o", "OUT/p.png"}, 1, "none.s2p"},
                    CliCase{"UnknownOption", {"IN", "-o", "OUT/p.png", "--colour"}, 2, "--colour"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without -o the picture is the input's name with .png, beside it, and
// replaces no file: the next free NAME_2.png is taken, as for measure's names.
TEST(PlotCommand, WithoutAnOutputNameDrawsBesideTheInput) {
  const struct {
    const char* name;
    const char* input;
    std::vector<const char*> existing;  // before the run, each left as it was
    const char* drawn;
  } rows[] = {
      {"the input's name", "bench3.s2p", {}, "bench3.png"},
      {"a one-port", "ant.s1p", {}, "ant.png"},
      {"no extension", "bench3", {}, "bench3.png"},
      {"taken: the next free name", "bench3.s2p", {"bench3.png"}, "bench3_2.png"},
      {"taken twice", "bench3.s2p", {"bench3.png", "bench3_2.png"}, "bench3_3.png"},
      {"an input named .png is never replaced", "bench3.png", {}, "bench3_2.png"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const quorlin::test::ScratchDir dir;
    // Only ant.s1p gets the one-port text; the other names, even those without a Touchstone
    // extension, hold two-port data.
    const std::string in = dir.Write(row.input, std::string(row.input) == "ant.s1p" ? kOnePort : kTwoPort);
    for (const char* name : row.existing) dir.Write(name, "keep me");
    const test::ProcessResult r = test::RunProcess({test::CliPath(), "plot", in}, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The whole output is compared, so the line must name the file really chosen, and nothing else
    // may be printed.
    EXPECT_EQ(r.out, "drew " + dir / row.drawn + "\n");
    EXPECT_EQ(QImage(QString::fromStdString(dir / row.drawn)).size(), QSize(1000, 750));
    for (const char* name : row.existing) EXPECT_EQ(quorlin::test::ReadWholeFile(dir / name), "keep me") << name;
    // Matters above all for the input named bench3.png, whose own name is the first candidate for
    // the picture.
    EXPECT_EQ(quorlin::test::ReadWholeFile(in), std::string(row.input) == "ant.s1p" ? kOnePort : kTwoPort);
  }
}

// Counts exact matches, ignoring alpha, so blended edge pixels of a curve do not count. The
// rectangle is first cut to the image, which keeps pixel() in range; an empty overlap gives 0.
// QRect's bottom and right are inclusive, hence the <=.
int CountColour(const QImage& image, const QRect& rect, std::uint32_t colour) {
  const QRect r = rect.intersected(image.rect());
  int count = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if ((image.pixel(x, y) | 0xff000000u) == (0xff000000u | colour)) ++count;
  return count;
}

TEST(PlotCommand, DrawsASimulatorFileInEveryFormat) {
  const quorlin::test::ScratchDir dir;
  const std::string s2p = dir / "sim.s2p";
  const test::ProcessResult measured =
      test::RunProcess({test::CliPath(), "--bus", "sim", "measure", "--form5", "-o", s2p});
  ASSERT_EQ(measured.exitStatus, 0) << measured.err;
  for (const char* extension : {"png", "svg", "pdf"}) {
    SCOPED_TRACE(extension);
    const std::string out = dir / (std::string("sim.") + extension);
    // Without a desktop session's runtime folder, stderr still stays clean.
    const test::ProcessResult r =
        test::RunProcess({test::CliPath(), "plot", s2p, "-o", out}, {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string bytes = quorlin::test::ReadWholeFile(out);
    if (std::string_view(extension) == "svg") {
      EXPECT_NE(bytes.find("viewBox=\"0 0 1000 750\""), std::string::npos);
    } else if (std::string_view(extension) == "pdf") {
      EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    }
  }
  const QImage image(QString::fromStdString(dir / "sim.png"));
  ASSERT_EQ(image.size(), QSize(1000, 750));
  const TouchstoneResult read = ReadTouchstoneFile(s2p);
  ASSERT_TRUE(read) << read.error;
  // Repeats the layout for the file just drawn. Another caption or size could shift the panels,
  // and the counts below would then look in the wrong places.
  const PlotLayout layout = LayoutPlot(*read.data, FileCaption(read.data->comments, s2p), image.size());
  const struct {
    const char* panel;
    QRect area;
    std::vector<int> traces;
  } panels[] = {
      {"transmission", layout.transmission.area, {1, 2}},
      {"reflection", layout.reflection.area, {0, 3}},
      {"phase", layout.phase.area, {0, 1, 2, 3}},
      {"smith", layout.smith.area, {0, 3}},
  };
  for (const auto& p : panels)
    for (int trace : p.traces)
      EXPECT_GT(CountColour(image, p.area, kTraceColours[static_cast<std::size_t>(trace)]), 50)
          << p.panel << " S-parameter " << trace;
}

TEST(MeasureCommand, DrawsTheMeasurementItJustWrote) {
  const quorlin::test::ScratchDir dir;
  const test::ProcessResult r = test::RunProcess(
      {test::CliPath(), "--bus", "sim", "measure", "-o", dir / "m.s2p", "--plot", dir / "m.png"},
      {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // Searched for rather than compared whole, since measure may print other lines too.
  EXPECT_NE(r.out.find("drew " + dir / "m.png"), std::string::npos) << r.out;
  const QImage image(QString::fromStdString(dir / "m.png"));
  EXPECT_EQ(image.size(), QSize(1000, 750));

  // The type of the picture is judged before measuring: with .bmp the command fails as a usage
  // error, and not even the Touchstone file appears.
  const test::ProcessResult failed = test::RunProcess(
      {test::CliPath(), "--bus", "sim", "measure", "-o", dir / "n.s2p", "--plot", dir / "n.bmp"},
      {"QT_QPA_PLATFORM=offscreen"});
  // Refused before the analyzer is touched.
  EXPECT_EQ(failed.exitStatus, 2);
  EXPECT_NE(failed.err.find("unknown picture type \".bmp\""), std::string::npos) << failed.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "n.s2p"));
}

}  // namespace
}  // namespace quorlin::test
