/*
 * Paints a Smith chart in two layers that the frame can ask for separately. The background carries
 * header, grid, labels and memory curves; the foreground carries the live curves and then the
 * marker dots, which therefore lie on top. SmithPixel maps reflection coefficients to pixels for
 * grid, curves and dots alike, so they stay aligned. Curves are cut at the unit circle before they
 * are drawn.
 */
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <limits>

#include "analysis/conversions.h"
#include "plot/panel_drawing.h"
#include "plot/plot_model.h"
#include "plot/polyline.h"

namespace quorlin::plot {

namespace {

QString Number(double v) {
  return QString::fromStdString(v == std::floor(v) ? FormatLabel(v, 0) : FormatLabel(v, 1));
}

// Trace k of data cut at the rim and drawn, as pixels.
void DrawSmithCurve(Frame& f, const Panel& panel, const TwoPort& data, int k, bool memory) {
  const std::size_t n = TraceLength(data, k);
  if (n == 0) return;
  std::vector<ChartPoint> chart(n);
  for (std::size_t i = 0; i < n; ++i) chart[i] = SmithPoint(data.sparams[k][i]);
  f.painter.setPen(CurvePen(f, k, memory));
  // Pieces are drawn one by one, so a curve that leaves the disc and comes back gets no line
  // across the gap.
  for (const std::vector<ChartPoint>& piece : CutToUnitDisc(chart.data(), n)) {
    f.points.resize(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) f.points[i] = SmithPixel(panel, {piece[i].x, piece[i].y});
    // An infinite breakJump is never exceeded, so only a NaN could break a piece. kNearby is
    // needed because x can run back and forth here, while the per-column thinning expects it to
    // ascend.
    DrawBroken(f.painter, f.points.data(), f.points.size(), std::numeric_limits<double>::infinity(),
               Thinning::kNearby, f.thinned);
  }
}

}  // namespace

namespace {
void DrawSmithBackground(Frame& f, const Panel& panel, const TwoPort& data, const std::vector<int>& traces);
}  // namespace

QPointF SmithPixel(const Panel& panel, Complex gamma) {
  const QRectF a(panel.area);
  const ChartPoint q = SmithToPixel(gamma, a.center().x(), a.center().y(), a.width() / 2);
  return {q.x, q.y};
}

void DrawSmithPanel(Frame& f, const Panel& panel, const TwoPort& data, const std::vector<int>& traces) {
  if (panel.area.isEmpty()) {
    if (f.background()) DrawPanelHeader(f, panel.frame, {QStringLiteral("Smith chart"), QStringLiteral("Smith")}, data, traces);
    return;
  }
  if (f.background()) DrawSmithBackground(f, panel, data, traces);
  if (!f.foreground()) return;
  for (int k : traces) DrawSmithCurve(f, panel, data, k, false);
  if (f.marker) {
    for (int k : traces) {
      // A trace can be shorter than the marker's index; it then gets no dot, and neither does a
      // value outside the unit circle, where the curve is cut too.
      if (*f.marker >= TraceLength(data, k)) continue;
      const Complex g = data.sparams[k][*f.marker];
      if (Magnitude(g) <= 1.0) DrawMarkerDot(f, SmithPixel(panel, g), k);
    }
  }
}

namespace {

// The title, legend, grid and labels, and the memory's curves.
void DrawSmithBackground(Frame& f, const Panel& panel, const TwoPort& data, const std::vector<int>& traces) {
  DrawPanelHeader(f, panel.frame, {QStringLiteral("Smith chart"), QStringLiteral("Smith")}, data, traces);
  QPainter& p = f.painter;
  const QRectF a(panel.area);
  const double cx = a.center().x();
  const double cy = a.center().y();
  const double radius = a.width() / 2;
  auto toPixel = [&](Complex g) { return SmithPixel(panel, g); };
  auto drawCircle = [&](const Circle& c) {
    const QPointF centre = toPixel({c.cx, c.cy});
    p.drawEllipse(centre, c.radius * radius, c.radius * radius);
  };

  // The grid is drawn as its pieces inside the unit circle, not clipped: Qt's
  // SVG writer drops clip paths, and the SVG would show whole circles.
  p.save();
  p.setPen(QPen(kSmithGridColour, 1));
  p.setBrush(Qt::NoBrush);
  for (double r : SmithResistances()) {
    // r = 0 is the unit circle itself, drawn below in the frame colour.
    if (r > 0) drawCircle(ResistanceCircle(r));
  }
  for (double x : SmithReactances()) {
    for (double sign : {1.0, -1.0}) {
      const Arc arc = ReactanceArc(sign * x);
      const double r = arc.circle.radius * radius;
      const QPointF centre = toPixel({arc.circle.cx, arc.circle.cy});
      const QRectF bounds(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
      QPainterPath path;
      // Without the move, arcTo would add a line from the path's origin to the start of the arc.
      path.arcMoveTo(bounds, arc.startDegrees);
      path.arcTo(bounds, arc.startDegrees, arc.spanDegrees);
      p.drawPath(path);
    }
  }
  p.drawLine(QPointF(cx - radius, cy), QPointF(cx + radius, cy));
  p.restore();
  p.setPen(QPen(kFrameColour, 1));
  p.drawEllipse(QPointF(cx, cy), radius, radius);

  // Resistances along the real axis, reactances around the rim.
  p.setFont(f.small);
  p.setPen(QColor(110, 110, 110));
  const double lh = f.base * 1.1;
  for (double r : SmithResistances()) {
    // Gamma is (r - 1) / (r + 1): 0 lands on the left rim, 1 in the centre, 3 halfway to the right
    // rim.
    const QPointF at = toPixel(NormalisedImpedanceToGamma({r, 0}));
    p.drawText(QRectF(at.x() + 2, at.y() - lh, f.base * 3, lh), Qt::AlignLeft | Qt::AlignBottom, Number(r));
  }
  for (double x : SmithReactances()) {
    for (double sign : {1.0, -1.0}) {
      const Complex g = NormalisedImpedanceToGamma({0, sign * x});
      const QPointF rim = toPixel(g);
      // Gamma of a pure reactance has magnitude 1, so it doubles as the outward direction. For x =
      // 1 it is j, and the label moves 1.1 times f.base straight up; imag is subtracted because
      // pixel y grows downwards.
      const QPointF out(rim.x() + g.real * f.base * 1.1, rim.y() - g.imag * f.base * 1.1);
      const QString label = (sign > 0 ? QStringLiteral("j") : QStringLiteral("-j")) + Number(x);
      p.drawText(QRectF(out.x() - f.base * 2, out.y() - lh / 2, f.base * 4, lh), Qt::AlignCenter, label);
    }
  }
  p.drawText(QRectF(cx + radius + 2, cy - lh / 2, f.base * 2, lh), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("\u221e"));

  if (f.memory)
    for (int k : traces) DrawSmithCurve(f, panel, *f.memory, k, true);
}

}  // namespace

}  // namespace quorlin::plot
