#pragma once
// One picture of a measurement, laid out as four panels:
//   top left      |S21| and |S12| in dB against frequency, with the S21 peak
//                 and its -3 dB points marked and the bandwidth written out;
//   top right     |S11| and |S22| in dB against frequency;
//   bottom left   the phase of all four in degrees against frequency;
//   bottom right  a Smith chart of S11 and S22.
// A one-port measurement draws S11 only: magnitude (top left), phase (bottom
// left) and a Smith chart filling the right half. The title is the file name
// with the user-info comment under it. Samples of zero magnitude sit on the
// bottom of their dB axis.
//
// Trace colours, fixed (tests look for these exact pixels):
//   S11  #1f77b4  blue
//   S21  #d62728  red
//   S12  #2ca02c  green
//   S22  #9467bd  purple
// The peak marker and its -3 dB lines are black (#000000); the mouse marker
// is orange (#ff7f0e). A memory trace is drawn dashed, in its trace's colour.
// The dB axes leave room above and below the curves for the markers, and
// nothing of a marker or a curve relies on clipping to stay in its panel
// (Qt's SVG writer drops clip paths): the Smith chart's curves are cut at
// its rim.
//
// Drawing needs a QGuiApplication (see offscreen_gui.h).

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/two_port.h"
#include "base/result.h"
#include "plot/plot_module.h"

class QPainter;

namespace quorlin::plot {

// 0xRRGGBB, indexed like TwoPort::sparams.
inline constexpr std::uint32_t kTraceColours[kSparamCount] = {0x1f77b4, 0xd62728, 0x2ca02c, 0x9467bd};
inline constexpr std::uint32_t kMarkerColour = 0x000000;
inline constexpr std::uint32_t kCursorColour = 0xff7f0e;

struct Panel {
  bool visible = false;
  QRect frame;  // the panel with its title, legend and axis labels
  QRect area;   // where the curves go; for the Smith chart the unit circle's square
};

struct PlotLayout {
  QRect title;
  Panel transmission;  // S21, S12 (hidden for one port)
  Panel reflection;    // S11, S22
  Panel phase;
  Panel smith;
};

// What a picture says above its panels: usually the file name, and the
// user-info line (may be empty).
struct PlotCaption {
  std::string title;
  std::string comment;
};

// A one-port network draws S11 alone; a trace shorter than the frequencies
// is drawn over its own length.
PlotLayout LayoutPlot(const TwoPort& network, const PlotCaption& caption, QSize size);

// What the bench panel draws over a measurement; a file's picture has none of it.
struct PlotOverlay {
  // A stored trace, drawn dashed on its own frequencies under the measurement.
  const TwoPort* memory = nullptr;
  // The mouse marker: a line at the sample nearest this frequency in the
  // panels against frequency, and a dot on each trace there (on the Smith
  // chart too).
  std::optional<double> markerHz;
};

// A picture drawn in two layers, for a view that redraws often (Live): the
// background (titles, legends, axes, grids, the memory) changes only when
// the scene does, the foreground (the measurement's curves and markers, the
// peak's annotation) with every sweep.
enum class PlotLayer { kWhole, kBackground, kForeground };

// What the background depends on beyond the overlay's memory: equal scenes
// draw equal backgrounds.
struct PlotScene {
  QSize size;
  std::string title;
  std::string comment;
  std::vector<double> axes;  // each panel's dB range and frequency axis
  unsigned legends = 0;      // the traces with data, a bit each
  bool operator==(const PlotScene&) const = default;
};
PlotScene SceneOf(const TwoPort& network, const PlotCaption& caption, QSize size, const PlotOverlay& overlay = {});

// Draws onto a painter whose device is at least size large, from (0, 0).
// The background layer fills the picture first; the foreground draws over
// what is there.
void DrawPlot(QPainter& painter, const TwoPort& network, const PlotCaption& caption, QSize size,
              const PlotOverlay& overlay = {}, PlotLayer layer = PlotLayer::kWhole);

// The frequency a point of the picture points at: in a panel against
// frequency, the frequency under it; on the Smith chart, that of the sample
// of its traces drawn nearest to it. nullopt elsewhere or without points.
std::optional<double> FrequencyAt(const TwoPort& network, const PlotLayout& layout, QPointF point);

// The picture on a white background; a null image for an empty size.
QImage RenderPlotImage(const TwoPort& network, const PlotCaption& caption, QSize size);

// Whether outPath names a picture RenderPlot can write (.png, .svg, .pdf in
// any case); the reason otherwise.
Result<void> PictureTypeKnown(const std::string& outPath);
// Whether width x height lies within kMinPictureSide to kMaxPictureSide;
// the reason otherwise.
Result<void> PictureSizeValid(int width, int height);

// Writes the picture to outPath by its extension (any case): ".png" at
// width x height pixels, ".svg" with that size, ".pdf" on one A4 landscape
// page (the page decides the size there). The file is replaced as a whole
// or not at all (see base/file_replace.h). Refused, with the reason as
// the failure's text, for another extension, a size outside the limits, a
// missing QGuiApplication, or "cannot write PATH: REASON".
Result<void> RenderPlot(const TwoPort& network, const PlotCaption& caption, const std::string& outPath, int width,
                        int height);
// The same under a name that replaces no file: outPath, or where that is
// taken the first free NAME_2.EXT, NAME_3.EXT, ..., each created
// exclusively (base/file_replace.h); the name written.
Result<std::string> RenderPlotFresh(const TwoPort& network, const PlotCaption& caption, const std::string& outPath,
                                    int width, int height);

}  // namespace quorlin::plot
