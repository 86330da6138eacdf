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
// The peak marker and its -3 dB lines are black (#000000).
//
// Drawing needs a QGuiApplication (see offscreen_gui.h).

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <string>

#include "plot/plot_data.h"
#include "plot/plot_module.h"

class QPainter;

namespace quorlin::plot {

// 0xRRGGBB, indexed like PlotData::s.
inline constexpr std::uint32_t kTraceColours[kSparamCount] = {0x1f77b4, 0xd62728, 0x2ca02c, 0x9467bd};
inline constexpr std::uint32_t kMarkerColour = 0x000000;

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

PlotLayout LayoutPlot(const PlotData& data, QSize size);

// Draws onto a painter whose device is at least size large, from (0, 0).
void DrawPlot(QPainter& painter, const PlotData& data, QSize size);

// The picture on a white background; a null image for an empty size.
QImage RenderPlotImage(const PlotData& data, QSize size);

// Whether outPath names a picture RenderPlot can write (.png, .svg, .pdf in
// any case); false with the reason in error otherwise.
bool PictureTypeKnown(const std::string& outPath, std::string& error);
// Whether width x height lies within kMinPictureSide to kMaxPictureSide;
// false with the reason in error otherwise.
bool PictureSizeValid(int width, int height, std::string& error);

// Writes the picture to outPath by its extension (any case): ".png" at
// width x height pixels, ".svg" with that size, ".pdf" on one A4 landscape
// page (the page decides the size there). The file is replaced as a whole
// or not at all (see base/file_replace.h). false with the reason in
// error for another extension, a size outside the limits, a missing
// QGuiApplication, or "cannot write PATH: REASON".
bool RenderPlot(const PlotData& data, const std::string& outPath, int width, int height,
                std::string& error);

}  // namespace quorlin::plot
