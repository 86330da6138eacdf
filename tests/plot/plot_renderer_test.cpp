/*
 * Draws synthetic networks through RenderPlot, RenderPlotImage and DrawPlot and checks the result
 * by reading it back: pixels for images, text for SVG and PDF, and pictures made by librsvg and
 * poppler where an outside view of the file counts. BandPass supplies most data, with values that
 * can be worked out by hand. LayoutPlot, called with the same data, caption and size as the
 * drawing, tells where each panel lies, and colours are counted there. Files go to a folder that
 * outlives a test, so tests that depend on a file being new or absent remove it first.
 */
#include "plot/plot_renderer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <ostream>
#include <string>

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include "analysis/marker_search.h"
#include "plot/panel_drawing.h"
#include "plot/plot_model.h"
#include "support/run_process.h"

namespace quorlin::test {
namespace {

using namespace quorlin::plot;

// Creates the folder on first use. Nothing here empties it afterwards, so a picture from an
// earlier run may still lie under the same name.
std::filesystem::path ScreenshotDir() {
  const std::filesystem::path dir(QUORLIN_SCREENSHOT_DIR);
  std::filesystem::create_directories(dir);
  return dir;
}

Complex Expj(double radians) { return {std::cos(radians), std::sin(radians)}; }

// A band-pass amplifier around 1 GHz: 10 dB gain, Q of 10 (100 MHz wide at
// -3 dB), 5 ns of delay, -26 dB reverse isolation, matched at the centre.
const PlotCaption kCaption{"bandpass_amp.s2p", "I'm lazy"};

// With 401 points from 0.5 to 1.5 GHz the grid step is 2.5 MHz, which puts sample 200 exactly on 1
// GHz; later tests rely on that. The step divides by points - 1, so at least two points are
// needed.
TwoPort BandPass(std::size_t points = 401) {
  TwoPort d;
  const double f0 = 1e9;
  for (std::size_t i = 0; i < points; ++i) {
    const double f = 0.5e9 + static_cast<double>(i) * (1e9 / static_cast<double>(points - 1));
    // Zero at the centre and plus or minus 1 at the half-power edges. Solving f/f0 - f0/f = 0.1
    // gives 1051.25 MHz, and -0.1 gives 951.25 MHz, the figures the marker test expects.
    const double detune = 10 * (f / f0 - f0 / f);
    const Complex den{1, detune};
    const Complex bp = Complex{1, 0} / den;
    // The complement of the pass curve: the two add up to 1 at each frequency, so reflection
    // vanishes where transmission peaks.
    const Complex refl = Complex{0, detune} / den;
    const Complex delay = Expj(-2 * std::numbers::pi * f * 5e-9);
    d.frequencies.push_back(f);
    // The small offset keeps S11 off zero at the centre, where its level would otherwise be minus
    // infinity.
    d.sparams[kS11].push_back(refl * Complex{0.9, 0} + Complex{0.02, 0.01});
    d.sparams[kS21].push_back(bp * delay * Complex{3.16, 0});
    d.sparams[kS12].push_back(bp * delay * Complex{0, -0.05});  // a quarter turn behind S21
    d.sparams[kS22].push_back(refl * Expj(-2 * std::numbers::pi * f * 0.4e-9) * Complex{0.6, 0});
  }
  return d;
}

QRgb Rgb(std::uint32_t colour) { return 0xff000000u | colour; }

// Counts exact matches, ignoring alpha, so blended edge pixels are left out and a curve yields
// fewer hits than it covers. Cutting the rectangle to the image first keeps pixel() in range.
int CountColour(const QImage& image, const QRect& rect, std::uint32_t colour) {
  const QRect r = rect.intersected(image.rect());
  int count = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      if ((image.pixel(x, y) | 0xff000000u) == Rgb(colour)) ++count;
    }
  }
  return count;
}

// A file that cannot be opened gives an empty string, so callers must check the content before
// drawing conclusions from it.
std::string ReadAll(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Names its panel by a pointer to member, so the table can be written without a layout at hand and
// applied to the one computed for the picture.
struct PanelExpectation {
  const char* name;
  Panel PlotLayout::*panel;
  bool traces[4];  // S11, S21, S12, S22 drawn here
};

TEST(RenderPlot, TwoPortPngHoldsEachTraceInItsPanels) {
  const TwoPort data = BandPass();
  const std::filesystem::path out = ScreenshotDir() / "plot.png";
  const Result<void> drawn = RenderPlot(data, kCaption, out.string(), 1000, 750);
  ASSERT_TRUE(drawn) << (drawn ? "" : drawn.failure().text);
  const QImage image(QString::fromStdString(out.string()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(1000, 750));

  const PlotLayout layout = LayoutPlot(data, kCaption, image.size());
  const PanelExpectation panels[] = {
      {"transmission", &PlotLayout::transmission, {false, true, true, false}},
      {"reflection", &PlotLayout::reflection, {true, false, false, true}},
      {"phase", &PlotLayout::phase, {true, true, true, true}},
      {"smith", &PlotLayout::smith, {true, false, false, true}},
  };
  for (const PanelExpectation& p : panels) {
    const Panel& panel = layout.*p.panel;
    ASSERT_TRUE(panel.visible) << p.name;
    ASSERT_FALSE(panel.area.isEmpty()) << p.name;
    EXPECT_TRUE(panel.frame.contains(panel.area)) << p.name;
    for (int k = 0; k < 4; ++k) {
      // Checked both ways: a trace must show in its own panels and leave not one pixel of its
      // exact colour in the others.
      const int count = CountColour(image, panel.area, kTraceColours[k]);
      if (p.traces[k]) {
        EXPECT_GT(count, 30) << p.name << " S" << k;
      } else {
        EXPECT_EQ(count, 0) << p.name << " S" << k;
      }
    }
  }
  // The panels do not overlap and stay inside the picture.
  EXPECT_FALSE(layout.transmission.frame.intersects(layout.reflection.frame));
  EXPECT_FALSE(layout.phase.frame.intersects(layout.smith.frame));
  EXPECT_FALSE(layout.transmission.frame.intersects(layout.phase.frame));
  EXPECT_TRUE(image.rect().contains(layout.smith.frame));
  // The chart area has to be square, or the circles would turn into ellipses.
  EXPECT_EQ(layout.smith.area.width(), layout.smith.area.height());
}

TEST(RenderPlot, MarksTheS21PeakAndItsMinus3dBPoints) {
  const TwoPort data = BandPass();
  const QImage image = RenderPlotImage(data, kCaption, QSize(1000, 750));
  const PlotLayout layout = LayoutPlot(data, kCaption, image.size());
  const QRect area = layout.transmission.area;
  // Runs the same search on the same samples to learn where the lines belong. The 3 MHz tolerance
  // is a little over one grid step of 2.5 MHz.
  const MarkerRecord peak = FindPeak(data.frequencies.data(), data.sparams[kS21].data(), data.frequencies.size());
  ASSERT_NEAR(peak.lowerFreq, 951.25e6, 3e6);
  ASSERT_NEAR(peak.upperFreq, 1051.25e6, 3e6);

  const Axis axis = FrequencyAxis(data.frequencies.front(), data.frequencies.back());
  for (double f : {peak.lowerFreq, peak.upperFreq}) {
    // Maps the frequency linearly onto the panel: 951.25 MHz on an axis from 500 to 1500 MHz lies
    // at 0.45125 of the width. Three columns are counted below to allow for rounding, and a
    // quarter of the height is enough, so the line need not be solid.
    const int x = static_cast<int>(std::lround(area.x() + (f - axis.lo) / (axis.hi - axis.lo) * area.width()));
    const int black = CountColour(image, QRect(x - 1, area.y(), 3, area.height()), kMarkerColour);
    EXPECT_GT(black, area.height() / 4) << f;
  }
  // Away from the marker lines the panel has no marker colour but at the peak.
  const int left = CountColour(image, QRect(area.x() + 2, area.y(), area.width() / 4, area.height()), kMarkerColour);
  // The left quarter spans roughly 0.5 to 0.75 GHz, well away from the peak and both band edges.
  EXPECT_EQ(left, 0);
  EXPECT_EQ(CountColour(image, layout.reflection.area, kMarkerColour), 0);
  EXPECT_EQ(CountColour(image, layout.phase.area, kMarkerColour), 0);
}

TEST(RenderPlot, OnePortDrawsS11Only) {
  TwoPort data;
  const PlotCaption caption{"antenna.s1p", ""};
  data.ports = 1;
  // The phase turns through 324 degrees at a constant magnitude of 0.5, so on the chart the trace
  // is most of a circle around the centre.
  for (int i = 0; i < 201; ++i) {
    const double f = 2e9 + i * 5e6;
    data.frequencies.push_back(f);
    data.sparams[kS11].push_back(Expj(-2 * std::numbers::pi * i / 200.0 * 0.9) * Complex{0.5, 0});
  }
  const std::filesystem::path out = ScreenshotDir() / "plot_1port.png";
  const Result<void> drawn = RenderPlot(data, caption, out.string(), 1000, 750);
  ASSERT_TRUE(drawn) << drawn.failure().text;
  const QImage image(QString::fromStdString(out.string()));
  ASSERT_EQ(image.size(), QSize(1000, 750));

  const PlotLayout layout = LayoutPlot(data, caption, image.size());
  EXPECT_FALSE(layout.transmission.visible);
  // The whole picture is searched, legends included, so a one-port must not even name the traces
  // it lacks in their colours.
  for (int k : {kS21, kS12, kS22}) EXPECT_EQ(CountColour(image, image.rect(), kTraceColours[k]), 0) << k;
  for (const Panel* panel : {&layout.reflection, &layout.phase, &layout.smith}) {
    ASSERT_TRUE(panel->visible);
    EXPECT_GT(CountColour(image, panel->area, kTraceColours[kS11]), 30);
  }
  // |S11| = 0.5 everywhere: the Smith curve runs at half the chart's radius.
  const QRectF smith(layout.smith.area);
  const double radius = smith.width() / 2;
  int inside = 0;
  for (int y = layout.smith.area.top(); y <= layout.smith.area.bottom(); ++y) {
    for (int x = layout.smith.area.left(); x <= layout.smith.area.right(); ++x) {
      if ((image.pixel(x, y) | 0xff000000u) != Rgb(kTraceColours[kS11])) continue;
      // Half a pixel is added to measure from the middle of the pixel. The result is a share of
      // the chart's radius, so the tolerance of 0.04 means 4 % of it.
      const double r = std::hypot(x + 0.5 - smith.center().x(), y + 0.5 - smith.center().y()) / radius;
      EXPECT_NEAR(r, 0.5, 0.04) << x << "," << y;
      ++inside;
    }
  }
  // Without a minimum the loop would also pass on a chart with no curve at all.
  EXPECT_GT(inside, 100);
}

TEST(RenderPlot, ZeroMagnitudeSitsOnTheAxisBottom) {
  TwoPort data = BandPass();
  // Zero magnitude is minus infinity in decibels, which has no place on the axis and must be
  // clamped to its lower end.
  for (Complex& v : data.sparams[kS22]) v = {0, 0};
  const QImage image = RenderPlotImage(data, kCaption, QSize(1000, 750));
  const PlotLayout layout = LayoutPlot(data, kCaption, image.size());
  const QRect area = layout.reflection.area;
  // Grown by three pixels, because a line drawn along the edge lies partly outside the panel's
  // rectangle.
  const QRect around = area.adjusted(-3, -3, 3, 3);
  // Not area.bottom(), which QRect defines as one less than y plus height.
  const int bottomEdge = area.y() + area.height();
  int found = 0;
  for (int y = around.top(); y <= around.bottom(); ++y) {
    for (int x = around.left(); x <= around.right(); ++x) {
      if ((image.pixel(x, y) | 0xff000000u) != Rgb(kTraceColours[kS22])) continue;
      EXPECT_LE(std::abs(y - bottomEdge), 2) << x << "," << y;
      ++found;
    }
  }
  // A whole line along the bottom, not a few stray dots.
  EXPECT_GT(found, area.width() / 2);
}

TEST(RenderPlot, SvgParsesAndCarriesTheSize) {
  const std::filesystem::path out = ScreenshotDir() / "plot.svg";
  const Result<void> drawn = RenderPlot(BandPass(), kCaption, out.string(), 1000, 750);
  ASSERT_TRUE(drawn) << (drawn ? "" : drawn.failure().text);
  const std::string text = ReadAll(out);
  ASSERT_FALSE(text.empty());

  QXmlStreamReader xml(QByteArray::fromStdString(text));
  QString root;
  QString viewBox;
  // Reads on to the end after the root has been found, so that the error check covers the whole
  // document.
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && root.isEmpty()) {
      root = xml.name().toString();
      viewBox = xml.attributes().value(QStringLiteral("viewBox")).toString();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(root.toStdString(), "svg");
  EXPECT_EQ(viewBox.toStdString(), "0 0 1000 750");

  QSvgRenderer renderer(QString::fromStdString(out.string()));
  EXPECT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 1000, 750));
  // The curves are vector strokes in the trace colours.
  for (std::uint32_t colour : kTraceColours) {
    // Room for '#', six digits and the closing zero; this holds as long as the colours stay within
    // 24 bits.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(colour));
    EXPECT_NE(text.find(hex), std::string::npos) << hex;
  }
  // The title must be stored as text, not turned into outlines, for this search to find it.
  EXPECT_NE(text.find("bandpass_amp.s2p"), std::string::npos);
}

// The width and height passed in do not change the paper: the page stays A4 landscape.
TEST(RenderPlot, PdfIsOneA4LandscapePage) {
  const std::filesystem::path out = ScreenshotDir() / "plot.pdf";
  const Result<void> drawn = RenderPlot(BandPass(), kCaption, out.string(), 1000, 750);
  ASSERT_TRUE(drawn) << (drawn ? "" : drawn.failure().text);
  const std::string text = ReadAll(out);
  ASSERT_EQ(text.rfind("%PDF-", 0), 0u);
  EXPECT_NE(text.find("%%EOF"), std::string::npos);
  int pages = 0;
  for (std::size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1)) {
    // The search also hits the page tree's "/Type /Pages", which is not a page and is left out of
    // the count.
    if (text.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  EXPECT_EQ(pages, 1);
  // "/MediaBox [0 0 W H]"
  const std::size_t box = text.find("/MediaBox");
  ASSERT_NE(box, std::string::npos);
  const std::size_t open = text.find('[', box);
  const std::size_t close = text.find(']', box);
  // A bracket that is not found gives npos, and a missing opening one fails here before its
  // position is used.
  ASSERT_LT(open, close);
  std::vector<double> numbers;
  const char* p = text.data() + open + 1;
  const char* end = text.data() + close;
  // std::from_chars does not skip blanks, so they are stepped over by hand; after each number the
  // scan goes on where the parser stopped.
  while (p < end) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    ASSERT_EQ(r.ec, std::errc()) << text.substr(box, close - box);
    numbers.push_back(v);
    p = r.ptr;
  }
  ASSERT_EQ(numbers.size(), 4u);
  EXPECT_NEAR(numbers[2] - numbers[0], 841.9, 1.0);  // 297 mm in points
  EXPECT_NEAR(numbers[3] - numbers[1], 595.3, 1.0);  // 210 mm
}

// Qt's SVG writer drops clip paths; the Smith grid must stay inside its
// circle as a common renderer (librsvg) draws the file.
TEST(RenderPlot, SvgSmithGridStaysInsideTheChartInRsvg) {
  const char* rsvg = "/usr/bin/rsvg-convert";
  ASSERT_TRUE(std::filesystem::exists(rsvg)) << "install librsvg2-bin";
  const std::filesystem::path svg = ScreenshotDir() / "smith-grid.svg";
  const std::filesystem::path png = ScreenshotDir() / "smith-grid-rsvg.png";
  const Result<void> drawn = RenderPlot(BandPass(), kCaption, svg.string(), 1000, 750);
  ASSERT_TRUE(drawn) << (drawn ? "" : drawn.failure().text);
  // Otherwise a picture left by an earlier run could stand in for one the converter failed to
  // write.
  std::filesystem::remove(png);
  const test::ProcessResult r =
      test::RunProcess({rsvg, "-w", "1000", "-h", "750", "-b", "white", "-o", png.string(), svg.string()});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // RGB32 reads back with full alpha, which the comparison with 0xffffffff needs.
  const QImage image = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.size(), QSize(1000, 750));
  const PlotLayout layout = LayoutPlot(BandPass(), kCaption, image.size());
  const QRectF area(layout.smith.area);
  const double radius = area.width() / 2;
  // Beyond the labels round the rim, below the panel's title: nothing but white.
  int marked = 0;
  const QRect frame = layout.smith.frame;
  // The converter draws at the layout's own size, so layout coordinates are image coordinates.
  // Pixels within 1.35 radii of the centre are skipped, as the labels sit there; a grid circle
  // that was not cut would reach far beyond.
  for (int y = static_cast<int>(area.top()); y <= frame.bottom(); ++y) {
    for (int x = frame.left(); x <= frame.right(); ++x) {
      if (std::hypot(x - area.center().x(), y - area.center().y()) < radius * 1.35) continue;
      if (image.pixel(x, y) != 0xffffffffu) ++marked;
    }
  }
  EXPECT_EQ(marked, 0);
}

struct RefusalCase {
  const char* name;
  const char* file;  // under the scratch folder
  int width;
  int height;
  const char* errorPart;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RenderRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RenderRefusalTest, RefusesWithAReason) {
  const RefusalCase& c = GetParam();
  const std::filesystem::path out = ScreenshotDir() / c.file;
  // Clears the name first, so that the last check speaks of this call. Removing a file that does
  // not exist is no error.
  std::filesystem::remove(out);
  const Result<void> drawn = RenderPlot(BandPass(11), kCaption, out.string(), c.width, c.height);
  ASSERT_FALSE(drawn);
  EXPECT_NE(drawn.failure().text.find(c.errorPart), std::string::npos) << drawn.failure().text;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Covers both ends of the size limits and a folder that cannot be written to in each format. The
// folder "missing" must never be created under the screenshot folder, or the last three cases
// would succeed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRefusalTest,
    testing::Values(RefusalCase{"UnknownExtension", "plot.jpg", 1000, 750, ".jpg"},
                    RefusalCase{"NoExtension", "plot", 1000, 750, "unknown picture type"},
                    RefusalCase{"TooSmall", "small.png", 15, 750, "15x750"},
                    RefusalCase{"TooLarge", "large.png", 1000, 20000, "1000x20000"},
                    RefusalCase{"PngInMissingFolder", "missing/plot.png", 1000, 750, "cannot write"},
                    RefusalCase{"SvgInMissingFolder", "missing/plot.svg", 1000, 750, "cannot write"},
                    RefusalCase{"PdfInMissingFolder", "missing/plot.pdf", 1000, 750, "cannot write"}),
    [](const auto& info) { return std::string(info.param.name); });

// The suffix decides the format without regard to case. The file is read back with the format
// given by name.
TEST(RenderPlot, UppercaseExtensionIsAccepted) {
  const std::filesystem::path out = ScreenshotDir() / "upper.PNG";
  const Result<void> drawn = RenderPlot(BandPass(11), kCaption, out.string(), 320, 240);
  EXPECT_TRUE(drawn) << (drawn ? "" : drawn.failure().text);
  EXPECT_EQ(QImage(QString::fromStdString(out.string()), "PNG").size(), QSize(320, 240));
}

// Damages a valid data set in one way per variant. Variant 3 shortens the frequencies alone, so
// the traces are longer than the grid and the axis has a single value. In variant 5 the square of
// 1e300 overflows, which a plain magnitude calculation would turn into infinity.
TwoPort Odd(int variant) {
  TwoPort d = BandPass(51);
  switch (variant) {
    case 0: d.frequencies.clear(); break;                           // no points
    case 1: d.sparams[kS21].resize(10); d.sparams[kS22].clear(); break;         // traces shorter than the grid
    case 2: d.sparams[kS11][5] = {std::nan(""), 0}; d.sparams[kS21][0] = {std::nan(""), 1}; break;
    case 3: d.frequencies.resize(1); break;                         // one point
    case 4: for (auto& s : d.sparams) for (auto& v : s) v = {0, 0}; break;  // all zero
    case 5: d.sparams[kS11][3] = {1e300, 1e300}; d.sparams[kS22][4] = {-5, 7}; break;  // far off the chart
    default: break;
  }
  return d;
}

class OddDataTest : public testing::TestWithParam<int> {};

// What is drawn does not matter here; the drawing has to finish and keep its size. The small
// second size leaves little room for the panels.
TEST_P(OddDataTest, DrawsWithoutFault) {
  const TwoPort data = Odd(GetParam());
  for (QSize size : {QSize(1000, 750), QSize(120, 90)}) {
    const QImage image = RenderPlotImage(data, kCaption, size);
    EXPECT_EQ(image.size(), size);
  }
}

// The upper bound is exclusive: a seventh variant in Odd runs only once this range is raised as
// well.
INSTANTIATE_TEST_SUITE_P(Variants, OddDataTest, testing::Range(0, 6));

// The picture as a file of the type asked, drawn back into pixels by an
// outside renderer for SVG (librsvg) and PDF (poppler), and the layout's
// origin and scale in those pixels.
struct Drawn {
  QImage image;
  // The image pixel where the layout's point (0, 0) falls; it stays at zero for PNG and SVG.
  QPointF origin;
  double scale = 1;
  // The size to hand to LayoutPlot, which for PDF is the printable area of the page instead of the
  // size asked for.
  QSize layoutSize;
};

// The text size of a 1000 x 750 picture, in its pixels.
constexpr int kCaptionBase = 13;

enum class Format { kPng, kSvg, kPdf };
const char* Name(Format f) { return f == Format::kPng ? "png" : f == Format::kSvg ? "svg" : "pdf"; }

// Writes the file with RenderPlot, then loads it directly or through the outside converter. Checks
// here are EXPECT, since GoogleTest's fatal ones cannot be used in a function that returns a
// value; after a failure the image may be null, and callers should test it.
Drawn DrawThrough(Format format, const TwoPort& data, QSize size, const std::string& stem) {
  Drawn d;
  const std::filesystem::path file = ScreenshotDir() / (stem + "." + Name(format));
  const Result<void> drawn = RenderPlot(data, kCaption, file.string(), size.width(), size.height());
  EXPECT_TRUE(drawn) << (drawn ? "" : drawn.failure().text);
  d.layoutSize = size;
  const std::filesystem::path png = ScreenshotDir() / (stem + "-" + Name(format) + ".png");
  std::filesystem::remove(png);
  if (format == Format::kPng) {
    d.image = QImage(QString::fromStdString(file.string()));
  } else if (format == Format::kSvg) {
    const char* rsvg = "/usr/bin/rsvg-convert";
    EXPECT_TRUE(std::filesystem::exists(rsvg)) << "install librsvg2-bin";
    const test::ProcessResult r =
        test::RunProcess({rsvg, "-w", std::to_string(size.width()), "-h", std::to_string(size.height()), "-b",
                          "white", "-o", png.string(), file.string()});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    d.image = QImage(QString::fromStdString(png.string()));
  } else {
    const char* pdftoppm = "/usr/bin/pdftoppm";
    EXPECT_TRUE(std::filesystem::exists(pdftoppm)) << "install poppler-utils";
    // Two pixels a point, so the curves' own colour survives antialiasing.
    const std::string prefix = (ScreenshotDir() / (stem + "-pdf")).string();
    // At 144 dots an inch a point covers two pixels. With -singlefile pdftoppm adds just ".png" to
    // the prefix, which is why the prefix must match the name held in png.
    const test::ProcessResult r = test::RunProcess({pdftoppm, "-png", "-r", "144", "-singlefile", file.string(), prefix});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    d.image = QImage(QString::fromStdString(png.string()));
    // RenderPlot's page: A4 landscape, 10 mm margins, one device unit a point.
    QBuffer sink;
    // Nothing is drawn to this writer. It is set up like the real page only to learn the printable
    // width and height, so these settings have to follow RenderPlot's if the page changes.
    sink.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&sink);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Millimeter));
    pdf.setResolution(72);
    d.layoutSize = QSize(pdf.width(), pdf.height());
    d.scale = 2;
    // The margins of 10 mm are 28.35 points, or 56.69 pixels at this scale.
    d.origin = QPointF(10 / 25.4 * 72 * d.scale, 10 / 25.4 * 72 * d.scale);
  }
  d.image = d.image.convertToFormat(QImage::Format_RGB32);
  return d;
}

// Scales first, then shifts: on the PDF page, layout point (100, 50) falls on pixel (256.7,
// 156.7).
QRectF InImage(const Drawn& d, const QRect& r) {
  return QRectF(d.origin + QPointF(r.x(), r.y()) * d.scale, QSizeF(r.width(), r.height()) * d.scale);
}

// Within a few steps of the colour: the core of an antialiased curve.
bool Near(QRgb pixel, std::uint32_t colour) {
  // Adds up the differences of the three channels. Seven off in each makes 21 and passes; eight
  // off makes 24 and does not.
  return std::abs(qRed(pixel) - static_cast<int>((colour >> 16) & 0xff)) +
             std::abs(qGreen(pixel) - static_cast<int>((colour >> 8) & 0xff)) +
             std::abs(qBlue(pixel) - static_cast<int>(colour & 0xff)) <
         24;
}

// A peak that lands on a tick of the dB axis: its triangle stays inside the
// panel, below the annotation, in the file as an outside renderer draws it.
TEST(RenderPlot, APeakAtTheTopOfTheAxisKeepsItsMarkerInside) {
  TwoPort data = BandPass();
  // The filter's gain at the centre is 3.16, so this factor lifts it to 10, which is 20 dB. The
  // check below makes sure a sample lies right on the centre, for otherwise the peak would miss
  // the tick.
  for (Complex& v : data.sparams[kS21]) v = v * Complex{10 / 3.16, 0};  // exactly 20 dB at 1 GHz
  ASSERT_DOUBLE_EQ(data.frequencies[200], 1e9);
  for (const QSize size : {QSize(1000, 750), QSize(600, 400)}) {
    for (const Format format : {Format::kPng, Format::kSvg}) {
      SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " " << Name(format));
      const Drawn d = DrawThrough(format, data, size, "peak-at-top");
      ASSERT_EQ(d.image.size(), size);
      const PlotLayout layout = LayoutPlot(data, kCaption, size);
      const QRect area = layout.transmission.area;
      const Axis axis = FrequencyAxis(data.frequencies.front(), data.frequencies.back());
      const int x = static_cast<int>(std::lround(area.x() + (1e9 - axis.lo) / (axis.hi - axis.lo) * area.width()));
      // Half the width of the strip searched for the triangle; it follows the panel's height but
      // never drops below four pixels.
      const int half = std::max(4, area.height() / 30);
      // Pure black is the marker's alone: the text is a softer black.
      const int inside = CountColour(d.image, QRect(x - half, area.top(), 2 * half + 1, area.height() / 3), kMarkerColour);
      // Looks at the strip between the top of the frame and the plotting area, where the triangle
      // would end up if the axis left no headroom.
      const int above = CountColour(d.image, QRect(x - half, layout.transmission.frame.top(), 2 * half + 1,
                                                   area.top() - layout.transmission.frame.top()),
                                    kMarkerColour);
      EXPECT_GT(inside, 8);
      EXPECT_EQ(above, 0);
    }
  }
}

// |S11| of 20 (and a sample of 1e308) runs far off the chart: every format
// cuts it at the rim, so none of it shows beyond the disc, here or in the
// panels around it.
TEST(RenderPlot, SmithChartTracesStayInsideTheDiscInEveryFormat) {
  TwoPort data = BandPass();
  // Far from the centre S11 is about 0.9, so this makes it about 20, while close to 1 GHz it still
  // passes through the disc.
  for (Complex& v : data.sparams[kS11]) v = v * Complex{22, 0};
  // Squares of these two samples overflow, and the line between them jumps from far right to far
  // left above the chart without touching it.
  data.sparams[kS11][150] = {1e308, 1e308};
  data.sparams[kS11][151] = {-1e308, 1e308};
  for (const Format format : {Format::kPng, Format::kSvg, Format::kPdf}) {
    SCOPED_TRACE(Name(format));
    const Drawn d = DrawThrough(format, data, QSize(1000, 750), "smith-far");
    ASSERT_FALSE(d.image.isNull());
    const PlotLayout layout = LayoutPlot(data, kCaption, d.layoutSize);
    const QRectF disc = InImage(d, layout.smith.area);
    const double radius = disc.width() / 2;
    // Where S11 may show: its magnitude and phase panels, the legends, the disc.
    std::vector<QRectF> allowed;
    // The reflection and phase panels may show S11 in their plotting areas, with three units to
    // spare for the line's width. The Smith panel adds just its legend, since its disc is judged
    // by radius below.
    for (const Panel* p : {&layout.reflection, &layout.phase, &layout.smith}) {
      if (p != &layout.smith)
        allowed.push_back(InImage(d, p->area).adjusted(-3 * d.scale, -3 * d.scale, 3 * d.scale, 3 * d.scale));
      // The legend's line.
      allowed.push_back(InImage(d, QRect(p->frame.x(), p->frame.y(), p->frame.width(), 2 * kCaptionBase)));
    }
    int inDisc = 0;
    int beyond = 0;
    for (int y = 0; y < d.image.height(); ++y) {
      for (int x = 0; x < d.image.width(); ++x) {
        if (!Near(d.image.pixel(x, y), kTraceColours[kS11])) continue;
        const QPointF at(x + 0.5, y + 0.5);
        const double r = std::hypot(at.x() - disc.center().x(), at.y() - disc.center().y());
        // Two percent beyond the rim is accepted for the width of a line that ends on it.
        if (r <= radius * 1.02) {
          ++inDisc;
          continue;
        }
        bool ok = false;
        for (const QRectF& a : allowed) ok = ok || a.contains(at);
        if (!ok) ++beyond;
      }
    }
    // Guards against a pass on a chart where the trace has disappeared altogether.
    EXPECT_GT(inDisc, 20) << "the part inside the chart is drawn";
    EXPECT_EQ(beyond, 0);
  }
}

TEST(FitLine, TakesTheLongestTextThatFitsAndElsesCutsTheShortest) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(10);
  // Ordered from the fullest wording to the shortest, the order in which FitLine is to prefer
  // them.
  const std::vector<QString> texts{QStringLiteral("S21 peak 20.00 dB at 1 GHz; BW 200 MHz"),
                                   QStringLiteral("peak 20.00 dB at 1 GHz")};
  const double longWidth = QFontMetricsF(font).horizontalAdvance(texts[0]);
  const double shortWidth = QFontMetricsF(font).horizontalAdvance(texts[1]);
  struct Row {
    double width;
    QString text;
    bool smaller;  // a size below the font's
  };
  // A text 5 % too wide is kept in full and set smaller. Once the space falls to about the width
  // of the short text, the short one is taken at full size, in preference to shrinking the long
  // one that far.
  const Row rows[] = {
      {longWidth + 1, texts[0], false},
      {longWidth * 0.95, texts[0], true},
      {shortWidth + 1, texts[1], false},
  };
  for (const Row& row : rows) {
    const FittedLine line = FitLine(font, texts, row.width);
    EXPECT_EQ(line.text, row.text) << row.width;
    EXPECT_EQ(line.font.pixelSize() < 10, row.smaller) << row.width;
    EXPECT_LE(QFontMetricsF(line.font).horizontalAdvance(line.text), row.width);
  }
  // Not even the short text fits into 30 pixels, so it is cut and ends in an ellipsis, which must
  // fit as well.
  const FittedLine cut = FitLine(font, texts, 30);
  EXPECT_TRUE(cut.text.endsWith(QChar(0x2026))) << cut.text.toStdString();
  EXPECT_LE(QFontMetricsF(cut.font).horizontalAdvance(cut.text), 30);
}

TEST(FrequencyAt, PanelsAgainstFrequencyAndTheSmithChart) {
  const TwoPort data = BandPass();
  const PlotLayout layout = LayoutPlot(data, kCaption, QSize(1000, 750));
  for (const Panel* p : {&layout.transmission, &layout.reflection, &layout.phase}) {
    const QRectF a(p->area);
    // The left edge of a panel is the first frequency and its middle the centre of the span,
    // whatever the height of the point.
    EXPECT_DOUBLE_EQ(*FrequencyAt(data, layout, QPointF(a.left(), a.center().y())), 0.5e9);
    EXPECT_DOUBLE_EQ(*FrequencyAt(data, layout, QPointF(a.center().x(), a.top() + 1)), 1e9);
  }
  // On the chart: the frequency of the sample drawn nearest.
  const Complex s22 = data.sparams[kS22][321];
  const QRectF smith(layout.smith.area);
  // The inverse of the lookup: sample 321, at 1302.5 MHz, is placed on the chart by hand, with the
  // imaginary part subtracted because rows grow downwards. The answer must be that sample's own
  // frequency, hence the exact comparison.
  const QPointF at(smith.center().x() + s22.real * smith.width() / 2, smith.center().y() - s22.imag * smith.width() / 2);
  EXPECT_EQ(*FrequencyAt(data, layout, at), data.frequencies[321]);
  // A point outside the panels gives no value, and neither does a network without samples.
  EXPECT_FALSE(FrequencyAt(data, layout, QPointF(2, 2))) << "the title";
  EXPECT_FALSE(FrequencyAt(TwoPort{}, layout, QPointF(smith.center())));
}

// The bench panel's overlay: the memory dashed under the measurement, the
// mouse marker's line at its sample.
TEST(RenderPlot, OverlayDrawsTheMemoryAndTheMouseMarker) {
  const TwoPort data = BandPass();
  TwoPort memory = BandPass();
  for (Complex& v : memory.sparams[kS21]) v = v * Complex{0.5, 0};  // 6 dB below
  const QSize size(1000, 750);
  const PlotLayout layout = LayoutPlot(data, kCaption, size);
  const QImage plain = RenderPlotImage(data, kCaption, size);
  QImage overlaid(size, QImage::Format_RGB32);
  {
    // The inner block ends the painter before the image is read.
    QPainter painter(&overlaid);
    DrawPlot(painter, data, kCaption, size, PlotOverlay{&memory, 1.25e9});
  }
  const QRect area = layout.transmission.area;
  EXPECT_EQ(CountColour(plain, area, kCursorColour), 0);
  const Axis axis = FrequencyAxis(data.frequencies.front(), data.frequencies.back());
  // 1.25 GHz lies at three quarters of the axis from 0.5 to 1.5 GHz.
  const int x = static_cast<int>(std::lround(area.x() + (1.25e9 - axis.lo) / (axis.hi - axis.lo) * area.width()));
  for (const Panel* p : {&layout.transmission, &layout.reflection, &layout.phase})
    EXPECT_GT(CountColour(overlaid, QRect(x - 1, p->area.y(), 3, p->area.height()), kCursorColour), p->area.height() / 2);
  // The memory's dashes, S21's colour at 60 % on white, where the plain picture is white.
  const auto blend = [](std::uint32_t colour, int shift) {
    // Mixes one channel with white: a channel of 0 becomes 0.4 * 255 = 102, and one of 255 stays
    // as it is.
    return static_cast<std::uint32_t>(std::lround(0.6 * ((colour >> shift) & 0xff) + 0.4 * 255)) << shift;
  };
  const std::uint32_t faded = blend(kTraceColours[kS21], 16) | blend(kTraceColours[kS21], 8) | blend(kTraceColours[kS21], 0);
  int memoryOnly = 0;
  // Counts only where the plain picture is pure white, so the blended edges of the measured curves
  // cannot pass for the memory.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int xx = area.left(); xx <= area.right(); ++xx)
      if (plain.pixel(xx, y) == 0xffffffffu && Near(overlaid.pixel(xx, y), faded)) ++memoryOnly;
  EXPECT_GT(memoryOnly, 50);
}

// Live keeps the background of one sweep under the foreground of the next
// while their scenes are equal: the picture must then be the whole drawing
// of the next sweep, and a sweep that moves an axis must change the scene.
TEST(RenderPlot, LayersDrawTheWholePictureWhileTheSceneStays) {
  const QSize size(1000, 600);
  const TwoPort first = BandPass();
  TwoPort next = BandPass();
  // Changes the level by less than 0.01 dB and the phase by about 0.6 degrees, too little to move
  // the dB axis.
  for (Complex& v : next.sparams[kS21]) v = v * Complex{0.999, 0.01};  // a little noise
  TwoPort louder = BandPass();
  for (Complex& v : louder.sparams[kS21]) v = v * Complex{10, 0};  // 20 dB up
  TwoPort memory = BandPass();
  for (Complex& v : memory.sparams[kS11]) v = v * Complex{0.5, 0};
  const PlotOverlay overlay{&memory, 1.25e9};
  // The rest of the test depends on this equality, so it stops here if the scenes differ. The
  // lines below show that a moved axis or one more pixel of height does change the scene.
  ASSERT_EQ(SceneOf(first, kCaption, size, overlay), SceneOf(next, kCaption, size, overlay));
  EXPECT_FALSE(SceneOf(first, kCaption, size, overlay) == SceneOf(louder, kCaption, size, overlay));
  EXPECT_FALSE(SceneOf(first, kCaption, size, overlay) == SceneOf(first, kCaption, QSize(1000, 601), overlay));

  // A new QImage holds undefined pixels. The two pictures can match only if the background layer,
  // like the whole drawing, paints the full area.
  QImage layered(size, QImage::Format_RGB32);
  QImage whole(size, QImage::Format_RGB32);
  {
    QPainter painter(&layered);
    // The background takes its data from the first sweep and the foreground from the next.
    // Anything that varies between sweeps of one scene must therefore be drawn in the foreground,
    // or the exact comparison below fails.
    DrawPlot(painter, first, kCaption, size, overlay, PlotLayer::kBackground);
    DrawPlot(painter, next, kCaption, size, overlay, PlotLayer::kForeground);
  }
  {
    QPainter painter(&whole);
    DrawPlot(painter, next, kCaption, size, overlay);
  }
  EXPECT_TRUE(layered == whole);
}

// One side of zero is enough to make the size empty; the caller gets a null image to test for.
TEST(RenderPlotImage, EmptySizeGivesANullImage) {
  EXPECT_TRUE(RenderPlotImage(BandPass(11), kCaption, QSize(0, 100)).isNull());
}

}  // namespace
}  // namespace quorlin::test
