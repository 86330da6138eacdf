#pragma once
// What the panels of one picture share: lengths and fonts, colours, the
// title and legend of a panel, fitted lines of text, the overlay. Internal
// to plot/.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/two_port.h"
#include "plot/plot_renderer.h"

namespace quorlin::plot {

inline const QColor kGridColour(222, 222, 222);
inline const QColor kSmithGridColour(200, 200, 200);
inline const QColor kFrameColour(80, 80, 80);
inline const QColor kTextColour(30, 30, 30);

QColor TraceColour(int k);

// Lengths and positions shared by the panels of one drawing.
struct Frame {
  // What of the picture this drawing makes.
  PlotLayer layer = PlotLayer::kWhole;
  bool background() const { return layer != PlotLayer::kForeground; }
  bool foreground() const { return layer != PlotLayer::kBackground; }
  QPainter& painter;
  int base = 8;
  QFont font;
  QFont bold;
  QFont small;
  std::vector<QPointF> points;   // reused by every curve
  std::vector<QPointF> thinned;  // likewise
  const TwoPort* memory = nullptr;
  std::optional<std::size_t> marker;  // the sample the mouse marker sits on
};

// The points of trace k that have a frequency; none beyond S11 for one port.
std::size_t TraceLength(const TwoPort& data, int k);

// A line of text as it fits a width: the first candidate (longest first)
// that fits at the font's size or somewhat smaller, else the last one cut
// with an ellipsis at the smallest size.
struct FittedLine {
  QString text;
  QFont font;
};
FittedLine FitLine(const QFont& font, const std::vector<QString>& candidates, double width);

// The legend of the traces that hold data (or memory), right-aligned on the
// frame's first line, then the title in what is left of it (titles: longest first).
void DrawPanelHeader(Frame& f, const QRect& frame, const std::vector<QString>& titles, const TwoPort& data,
                     const std::vector<int>& traces);

// The pen a curve of trace k is drawn with; dashed for a memory trace.
QPen CurvePen(const Frame& f, int k, bool memory);
// The mouse marker's dot on trace k at a point.
void DrawMarkerDot(Frame& f, QPointF at, int k);

// The Smith chart of the traces, in smith_panel.cpp.
void DrawSmithPanel(Frame& f, const Panel& panel, const TwoPort& data, const std::vector<int>& traces);
// Where the Smith chart of panel draws a reflection, in pixels.
QPointF SmithPixel(const Panel& panel, Complex gamma);

}  // namespace quorlin::plot
