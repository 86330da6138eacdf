/*
 * Draws what the panels of a picture have in common: legend, title, curve pens and the marker dot,
 * with lengths scaled from Frame::base. DrawPanelHeader lays the legend out from the right edge
 * first, then gives the width left over to FitLine, which settles the title's wording and size.
 * TraceLength decides which traces get a legend entry.
 */
#include "plot/panel_drawing.h"

#include <QFontMetricsF>
#include <QPen>
#include <algorithm>
#include <string_view>

namespace quorlin::plot {

namespace {

QString Name(int k) {
  const std::string_view sparam = kSparamNames[static_cast<std::size_t>(k)];
  // A string_view need not end in a null, so its size is passed along.
  return QString::fromLatin1(sparam.data(), static_cast<qsizetype>(sparam.size()));
}

}  // namespace

QColor TraceColour(int k) { return QColor::fromRgb(kTraceColours[k]); }

std::size_t TraceLength(const TwoPort& data, int k) {
  if (data.ports == 1 && k != kS11) return 0;
  // The shorter length, so an index below it exists in both vectors.
  return std::min(data.frequencies.size(), data.sparams[k].size());
}

FittedLine FitLine(const QFont& font, const std::vector<QString>& candidates, double width) {
  // The last candidate is preset because the fallback at the end cuts this text; an empty list
  // gives an empty line.
  FittedLine line{candidates.empty() ? QString() : candidates.back(), font};
  // Below four fifths of the size the line no longer reads as the panel's.
  const int largest = font.pixelSize();
  // Integer arithmetic: a 20-pixel font may shrink to 16, an 8-pixel one only to 7.
  const int smallest = std::max(7, largest * 4 / 5);
  for (const QString& text : candidates) {
    // A longer wording is tried at every size before a shorter one gets its turn.
    for (int px = largest; px >= smallest; --px) {
      line.font.setPixelSize(px);
      if (QFontMetricsF(line.font).horizontalAdvance(text) <= width) {
        line.text = text;
        return line;
      }
    }
  }
  line.font.setPixelSize(smallest);
  line.text = QFontMetricsF(line.font).elidedText(line.text, Qt::ElideRight, std::max(0.0, width));
  return line;
}

void DrawPanelHeader(Frame& f, const QRect& frame, const std::vector<QString>& titles, const TwoPort& data,
                     const std::vector<int>& traces) {
  QPainter& p = f.painter;
  p.setFont(f.font);
  const QFontMetricsF metrics(f.font);
  const double lineLength = f.base * 1.6;
  const double y = frame.y() + f.base * 0.95;
  double x = frame.right() - f.base * 0.5;
  // Placed from the right, so walking backwards makes the legend read in the order of traces.
  for (auto it = traces.rbegin(); it != traces.rend(); ++it) {
    if (TraceLength(data, *it) == 0 && (f.memory == nullptr || TraceLength(*f.memory, *it) == 0)) continue;
    const QString name = Name(*it);
    const double w = metrics.horizontalAdvance(name);
    x -= w;
    p.setPen(kTextColour);
    p.drawText(QPointF(x, y + metrics.ascent() * 0.4), name);
    x -= f.base * 0.4 + lineLength;
    p.setPen(QPen(TraceColour(*it), std::max(2.0, f.base / 6.0)));
    p.drawLine(QPointF(x, y), QPointF(x + lineLength, y));
    x -= f.base * 1.2;
  }
  // x is now the legend's left end. A legend wider than the frame makes this width negative, and
  // FitLine then cuts to zero width.
  const FittedLine title = FitLine(f.bold, titles, x - frame.x());
  p.setFont(title.font);
  p.setPen(kTextColour);
  p.drawText(QRectF(frame.x(), frame.y(), std::max(0.0, x - frame.x()), f.base * 1.9),
             Qt::AlignLeft | Qt::AlignVCenter, title.text);
}

QPen CurvePen(const Frame& f, int k, bool memory) {
  QPen pen(TraceColour(k), std::max(2.0, f.base / 6.5), Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
  if (memory) {
    // Lighter and dashed, so the measurement reads over it.
    QColor colour = TraceColour(k);
    colour.setAlphaF(0.6);
    pen.setColor(colour);
    pen.setStyle(Qt::DashLine);
  }
  return pen;
}

void DrawMarkerDot(Frame& f, QPointF at, int k) {
  QPainter& p = f.painter;
  // Keeps the dot's pen and brush from leaking into later drawing.
  p.save();
  p.setPen(QPen(QColor::fromRgb(kCursorColour), std::max(1.5, f.base / 8.0)));
  p.setBrush(TraceColour(k));
  const double r = f.base * 0.35;
  p.drawEllipse(at, r, r);
  p.restore();
}

}  // namespace quorlin::plot
