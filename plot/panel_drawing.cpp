#include "plot/panel_drawing.h"

#include <QFontMetricsF>
#include <QPen>
#include <algorithm>
#include <string_view>

namespace quorlin::plot {

QColor TraceColour(int k) { return QColor::fromRgb(kTraceColours[k]); }

std::size_t TraceLength(const TwoPort& data, int k) {
  if (data.ports == 1 && k != kS11) return 0;
  return std::min(data.frequencies.size(), data.sparams[k].size());
}

void DrawLegend(Frame& f, const QRect& frame, const std::vector<int>& traces) {
  QPainter& p = f.painter;
  p.setFont(f.font);
  const QFontMetricsF metrics(f.font);
  const double lineLength = f.base * 1.6;
  const double y = frame.y() + f.base * 0.95;
  double x = frame.right() - f.base * 0.5;
  for (auto it = traces.rbegin(); it != traces.rend(); ++it) {
    const std::string_view sparam = kSparamNames[static_cast<std::size_t>(*it)];
    const QString name = QString::fromLatin1(sparam.data(), static_cast<qsizetype>(sparam.size()));
    const double w = metrics.horizontalAdvance(name);
    x -= w;
    p.setPen(kTextColour);
    p.drawText(QPointF(x, y + metrics.ascent() * 0.4), name);
    x -= f.base * 0.4 + lineLength;
    p.setPen(QPen(TraceColour(*it), std::max(2.0, f.base / 6.0)));
    p.drawLine(QPointF(x, y), QPointF(x + lineLength, y));
    x -= f.base * 1.2;
  }
}

void DrawPanelTitle(Frame& f, const QRect& frame, const QString& title) {
  f.painter.setFont(f.bold);
  f.painter.setPen(kTextColour);
  f.painter.drawText(QRectF(frame.x(), frame.y(), frame.width(), f.base * 1.9), Qt::AlignLeft | Qt::AlignVCenter,
                     title);
}

}  // namespace quorlin::plot
