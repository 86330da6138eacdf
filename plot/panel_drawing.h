#pragma once
// What the panels of one picture share: lengths and fonts, colours, the
// title and legend of a panel. Internal to plot/.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>
#include <cstddef>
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
  QPainter& painter;
  int base;
  QFont font;
  QFont bold;
  QFont small;
  std::vector<QPointF> points;   // reused by every curve
  std::vector<QPointF> thinned;  // likewise
};

// The points of trace k that have a frequency; none beyond S11 for one port.
std::size_t TraceLength(const TwoPort& data, int k);

void DrawLegend(Frame& f, const QRect& frame, const std::vector<int>& traces);
void DrawPanelTitle(Frame& f, const QRect& frame, const QString& title);

// The Smith chart of the traces, in smith_panel.cpp.
void DrawSmithPanel(Frame& f, const Panel& panel, const TwoPort& data, const std::vector<int>& traces);

}  // namespace quorlin::plot
