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

#include "analysis/marker_search.h"
#include "plot/plot_model.h"
#include "support/run_process.h"

namespace quorlin::test {
namespace {

using namespace quorlin::plot;

std::filesystem::path ScreenshotDir() {
  const std::filesystem::path dir(QUORLIN_SCREENSHOT_DIR);
  std::filesystem::create_directories(dir);
  return dir;
}

Complex Expj(double radians) { return {std::cos(radians), std::sin(radians)}; }

// A band-pass amplifier around 1 GHz: 10 dB gain, Q of 10 (100 MHz wide at
// -3 dB), 5 ns of delay, -26 dB reverse isolation, matched at the centre.
const PlotCaption kCaption{"bandpass_amp.s2p", "I'm lazy"};

TwoPort BandPass(std::size_t points = 401) {
  TwoPort d;
  const double f0 = 1e9;
  for (std::size_t i = 0; i < points; ++i) {
    const double f = 0.5e9 + static_cast<double>(i) * (1e9 / static_cast<double>(points - 1));
    const double detune = 10 * (f / f0 - f0 / f);
    const Complex den{1, detune};
    const Complex bp = Complex{1, 0} / den;
    const Complex refl = Complex{0, detune} / den;
    const Complex delay = Expj(-2 * std::numbers::pi * f * 5e-9);
    d.frequencies.push_back(f);
    d.sparams[kS11].push_back(refl * Complex{0.9, 0} + Complex{0.02, 0.01});
    d.sparams[kS21].push_back(bp * delay * Complex{3.16, 0});
    d.sparams[kS12].push_back(bp * delay * Complex{0, -0.05});  // a quarter turn behind S21
    d.sparams[kS22].push_back(refl * Expj(-2 * std::numbers::pi * f * 0.4e-9) * Complex{0.6, 0});
  }
  return d;
}

QRgb Rgb(std::uint32_t colour) { return 0xff000000u | colour; }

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

std::string ReadAll(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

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
  EXPECT_EQ(layout.smith.area.width(), layout.smith.area.height());
}

TEST(RenderPlot, MarksTheS21PeakAndItsMinus3dBPoints) {
  const TwoPort data = BandPass();
  const QImage image = RenderPlotImage(data, kCaption, QSize(1000, 750));
  const PlotLayout layout = LayoutPlot(data, kCaption, image.size());
  const QRect area = layout.transmission.area;
  const MarkerRecord peak = FindPeak(data.frequencies.data(), data.sparams[kS21].data(), data.frequencies.size());
  ASSERT_NEAR(peak.lowerFreq, 951.25e6, 3e6);
  ASSERT_NEAR(peak.upperFreq, 1051.25e6, 3e6);

  const Axis axis = FrequencyAxis(data.frequencies.front(), data.frequencies.back());
  for (double f : {peak.lowerFreq, peak.upperFreq}) {
    const int x = static_cast<int>(std::lround(area.x() + (f - axis.lo) / (axis.hi - axis.lo) * area.width()));
    const int black = CountColour(image, QRect(x - 1, area.y(), 3, area.height()), kMarkerColour);
    EXPECT_GT(black, area.height() / 4) << f;
  }
  // Away from the marker lines the panel has no marker colour but at the peak.
  const int left = CountColour(image, QRect(area.x() + 2, area.y(), area.width() / 4, area.height()), kMarkerColour);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(CountColour(image, layout.reflection.area, kMarkerColour), 0);
  EXPECT_EQ(CountColour(image, layout.phase.area, kMarkerColour), 0);
}

TEST(RenderPlot, OnePortDrawsS11Only) {
  TwoPort data;
  const PlotCaption caption{"antenna.s1p", ""};
  data.ports = 1;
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
      const double r = std::hypot(x + 0.5 - smith.center().x(), y + 0.5 - smith.center().y()) / radius;
      EXPECT_NEAR(r, 0.5, 0.04) << x << "," << y;
      ++inside;
    }
  }
  EXPECT_GT(inside, 100);
}

TEST(RenderPlot, ZeroMagnitudeSitsOnTheAxisBottom) {
  TwoPort data = BandPass();
  for (Complex& v : data.sparams[kS22]) v = {0, 0};
  const QImage image = RenderPlotImage(data, kCaption, QSize(1000, 750));
  const PlotLayout layout = LayoutPlot(data, kCaption, image.size());
  const QRect area = layout.reflection.area;
  const QRect around = area.adjusted(-3, -3, 3, 3);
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
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(colour));
    EXPECT_NE(text.find(hex), std::string::npos) << hex;
  }
  EXPECT_NE(text.find("bandpass_amp.s2p"), std::string::npos);
}

TEST(RenderPlot, PdfIsOneA4LandscapePage) {
  const std::filesystem::path out = ScreenshotDir() / "plot.pdf";
  const Result<void> drawn = RenderPlot(BandPass(), kCaption, out.string(), 1000, 750);
  ASSERT_TRUE(drawn) << (drawn ? "" : drawn.failure().text);
  const std::string text = ReadAll(out);
  ASSERT_EQ(text.rfind("%PDF-", 0), 0u);
  EXPECT_NE(text.find("%%EOF"), std::string::npos);
  int pages = 0;
  for (std::size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1)) {
    if (text.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  EXPECT_EQ(pages, 1);
  // "/MediaBox [0 0 W H]"
  const std::size_t box = text.find("/MediaBox");
  ASSERT_NE(box, std::string::npos);
  const std::size_t open = text.find('[', box);
  const std::size_t close = text.find(']', box);
  ASSERT_LT(open, close);
  std::vector<double> numbers;
  const char* p = text.data() + open + 1;
  const char* end = text.data() + close;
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
  std::filesystem::remove(png);
  const test::ProcessResult r =
      test::RunProcess({rsvg, "-w", "1000", "-h", "750", "-b", "white", "-o", png.string(), svg.string()});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const QImage image = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.size(), QSize(1000, 750));
  const PlotLayout layout = LayoutPlot(BandPass(), kCaption, image.size());
  const QRectF area(layout.smith.area);
  const double radius = area.width() / 2;
  // Beyond the labels round the rim, below the panel's title: nothing but white.
  int marked = 0;
  const QRect frame = layout.smith.frame;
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
  std::filesystem::remove(out);
  const Result<void> drawn = RenderPlot(BandPass(11), kCaption, out.string(), c.width, c.height);
  ASSERT_FALSE(drawn);
  EXPECT_NE(drawn.failure().text.find(c.errorPart), std::string::npos) << drawn.failure().text;
  EXPECT_FALSE(std::filesystem::exists(out));
}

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

TEST(RenderPlot, UppercaseExtensionIsAccepted) {
  const std::filesystem::path out = ScreenshotDir() / "upper.PNG";
  const Result<void> drawn = RenderPlot(BandPass(11), kCaption, out.string(), 320, 240);
  EXPECT_TRUE(drawn) << (drawn ? "" : drawn.failure().text);
  EXPECT_EQ(QImage(QString::fromStdString(out.string()), "PNG").size(), QSize(320, 240));
}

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

TEST_P(OddDataTest, DrawsWithoutFault) {
  const TwoPort data = Odd(GetParam());
  for (QSize size : {QSize(1000, 750), QSize(120, 90)}) {
    const QImage image = RenderPlotImage(data, kCaption, size);
    EXPECT_EQ(image.size(), size);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, OddDataTest, testing::Range(0, 6));

TEST(RenderPlotImage, EmptySizeGivesANullImage) {
  EXPECT_TRUE(RenderPlotImage(BandPass(11), kCaption, QSize(0, 100)).isNull());
}

}  // namespace
}  // namespace quorlin::test
