#include "plot/plot_renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/marker_search.h"
#include "plot/panel_drawing.h"
#include "plot/plot_model.h"
#include "plot/polyline.h"

namespace quorlin::plot {

namespace {

// Every length in the picture follows the font size, so a larger picture is
// the same picture scaled.
int BaseSize(QSize size) { return std::clamp(std::min(size.width(), size.height() * 4 / 3) / 75, 8, 40); }

int HeaderLines(bool withMarkerLine) { return withMarkerLine ? 2 : 1; }

QRect RectArea(const QRect& frame, int base, int headerLines) {
  const int header = static_cast<int>(base * (0.4 + 1.5 * headerLines));
  QRect area = frame.adjusted(static_cast<int>(base * 5.4), header, -base, -static_cast<int>(base * 2.9));
  if (area.width() < 1 || area.height() < 1) return QRect(frame.topLeft(), QSize(0, 0));
  return area;
}

QRect SmithArea(const QRect& frame, int base) {
  const QRect avail = frame.adjusted(base * 2, static_cast<int>(base * 3.2), -base * 2, -base * 2);
  const int side = std::min(avail.width(), avail.height());
  if (side < 1) return QRect(frame.topLeft(), QSize(0, 0));
  return QRect(avail.x() + (avail.width() - side) / 2, avail.y() + (avail.height() - side) / 2, side, side);
}

QRectF Inflated(const QRect& r, double by) { return QRectF(r).adjusted(-by, -by, by, by); }

struct Mapping {
  QRectF area;
  Axis x;
  Axis y;
  double X(double v) const { return area.left() + (v - x.lo) / (x.hi - x.lo) * area.width(); }
  double Y(double v) const { return area.bottom() - (v - y.lo) / (y.hi - y.lo) * area.height(); }
};

void DrawAxes(Frame& f, const Mapping& m, const QString& yLabel) {
  QPainter& p = f.painter;
  const QRectF& a = m.area;
  p.setPen(QPen(kGridColour, 1));
  for (const Tick& t : m.x.ticks) p.drawLine(QPointF(m.X(t.value), a.top()), QPointF(m.X(t.value), a.bottom()));
  for (const Tick& t : m.y.ticks) p.drawLine(QPointF(a.left(), m.Y(t.value)), QPointF(a.right(), m.Y(t.value)));
  p.setPen(QPen(kFrameColour, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(a);

  p.setFont(f.small);
  p.setPen(kTextColour);
  const double labelHeight = f.base * 1.3;
  for (const Tick& t : m.x.ticks) {
    p.drawText(QRectF(m.X(t.value) - f.base * 4, a.bottom() + f.base * 0.3, f.base * 8, labelHeight),
               Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(t.label));
  }
  for (const Tick& t : m.y.ticks) {
    p.drawText(QRectF(a.left() - f.base * 4.4, m.Y(t.value) - labelHeight / 2, f.base * 4, labelHeight),
               Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(t.label));
  }
  p.setFont(f.font);
  p.drawText(QRectF(a.left(), a.bottom() + f.base * 1.5, a.width(), labelHeight), Qt::AlignHCenter | Qt::AlignTop,
             QStringLiteral("Frequency (%1)").arg(QString::fromStdString(m.x.unit)));
  p.save();
  p.translate(a.left() - f.base * 4.6, a.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-a.height() / 2, -labelHeight, a.height(), labelHeight), Qt::AlignHCenter | Qt::AlignBottom,
             yLabel);
  p.restore();
}

Axis FrequencyAxisFor(const TwoPort& data, const QRect& area, int base) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (double f : data.frequencies) {
    if (!std::isfinite(f)) continue;
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  const int maxTicks = std::clamp(area.width() / (base * 5), 4, 10);
  return FrequencyAxis(lo, hi, maxTicks);
}

// Value of trace k at i in the panel's quantity.
using Quantity = double (*)(Complex);

void DrawCurve(Frame& f, const Mapping& m, const TwoPort& data, int k, Quantity quantity, double breakJump,
               const QRect& clip) {
  const std::size_t n = TraceLength(data, k);
  if (n == 0) return;
  f.points.resize(n);
  const std::vector<Complex>& s = data.sparams[k];
  for (std::size_t i = 0; i < n; ++i) {
    const double v = ClampToAxis(quantity(s[i]), m.y.lo, m.y.hi);
    f.points[i] = QPointF(m.X(data.frequencies[i]), m.Y(v));
  }
  QPainter& p = f.painter;
  p.save();
  // A little beyond the frame so a curve on the bottom of the axis stays whole.
  p.setClipRect(Inflated(clip, f.base * 0.3));
  p.setPen(QPen(TraceColour(k), std::max(2.0, f.base / 6.5), Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
  DrawBroken(p, f.points.data(), n, breakJump, Thinning::kPerColumn, f.thinned);
  p.restore();
}

bool Found(double freq, Complex value) { return !(freq == 0 && value == Complex{}); }

QString MarkerText(const MarkerRecord& r, double peakDb) {
  auto freq = [](double hz) { return QString::fromStdString(FormatFrequency(hz)); };
  QString text = QStringLiteral("S21 peak %1 dB at %2").arg(QString::fromStdString(FormatLabel(peakDb, 2)), freq(r.freq));
  const bool lower = Found(r.lowerFreq, r.lowerValue);
  const bool upper = Found(r.upperFreq, r.upperValue);
  text += QStringLiteral("; -3 dB %1 to %2")
              .arg(lower ? freq(r.lowerFreq) : QStringLiteral("none"), upper ? freq(r.upperFreq) : QStringLiteral("none"));
  if (lower && upper) text += QStringLiteral("; BW %1").arg(freq(r.upperFreq - r.lowerFreq));
  return text;
}

// One line of text in rect, the font shrunk until it fits.
void DrawFittedText(Frame& f, const QRectF& rect, const QString& text) {
  QFont font = f.font;
  for (int px = f.base; px > 6; --px) {
    font.setPixelSize(px);
    if (QFontMetricsF(font).horizontalAdvance(text) <= rect.width()) break;
  }
  f.painter.setFont(font);
  f.painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

// Thin lines on pixel centres, so they stay one crisp pixel wide.
double PixelCentre(double v) { return std::floor(v) + 0.5; }

void DrawPeakMarker(Frame& f, const Mapping& m, const TwoPort& data, const QRect& frame) {
  const std::size_t n = TraceLength(data, kS21);
  if (n == 0) return;
  const MarkerRecord r = FindPeakInterpolated(data.frequencies.data(), data.sparams[kS21].data(), n);
  const double peakDb = quorlin::MagnitudeDb(r);
  QPainter& p = f.painter;
  p.setFont(f.font);
  p.setPen(kTextColour);
  const QRectF textRect(frame.x(), frame.y() + f.base * 1.7, frame.width(), f.base * 1.4);
  if (!std::isfinite(peakDb)) {
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("S21 peak: none"));
    return;
  }
  DrawFittedText(f, textRect, MarkerText(r, peakDb));

  const QColor colour = QColor::fromRgb(kMarkerColour);
  p.save();
  p.setClipRect(Inflated(m.area.toAlignedRect(), f.base * 0.3));
  QPen dashed(colour, 1, Qt::DashLine);
  const double level = PixelCentre(m.Y(ClampToAxis(peakDb - 3, m.y.lo, m.y.hi)));
  const double lowerX = PixelCentre(m.X(r.lowerFreq));
  const double upperX = PixelCentre(m.X(r.upperFreq));
  const bool lower = Found(r.lowerFreq, r.lowerValue);
  const bool upper = Found(r.upperFreq, r.upperValue);
  p.setPen(dashed);
  if (lower) p.drawLine(QPointF(lowerX, m.area.top()), QPointF(lowerX, m.area.bottom()));
  if (upper) p.drawLine(QPointF(upperX, m.area.top()), QPointF(upperX, m.area.bottom()));
  if (lower && upper) p.drawLine(QPointF(lowerX, level), QPointF(upperX, level));

  // A filled triangle pointing down at the peak.
  const QPointF tip(m.X(r.freq), m.Y(ClampToAxis(peakDb, m.y.lo, m.y.hi)) - f.base * 0.25);
  const double h = f.base * 0.8;
  const QPointF triangle[3] = {tip, tip + QPointF(-h * 0.55, -h), tip + QPointF(h * 0.55, -h)};
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(triangle, 3);
  p.restore();
}

void DrawMagnitudePanel(Frame& f, const Panel& panel, const TwoPort& data, const QString& title,
                        const std::vector<int>& traces, bool peakMarker) {
  DrawPanelTitle(f, panel.frame, title);
  DrawLegend(f, panel.frame, traces);
  if (panel.area.isEmpty()) return;

  // The dB values once, for the range; drawing recomputes them, cheaper than
  // keeping four more arrays.
  std::vector<std::vector<double>> db(traces.size());
  std::vector<const std::vector<double>*> refs;
  for (std::size_t t = 0; t < traces.size(); ++t) {
    const std::size_t n = TraceLength(data, traces[t]);
    db[t].resize(n);
    for (std::size_t i = 0; i < n; ++i) db[t][i] = Decibels(data.sparams[traces[t]][i]);
    refs.push_back(&db[t]);
  }
  const int maxTicks = std::clamp(panel.area.height() / (f.base * 2), 3, 10);
  const Range range = AutoDbRange(refs, maxTicks);
  Mapping m{QRectF(panel.area), FrequencyAxisFor(data, panel.area, f.base), ValueAxis(range.lo, range.hi, maxTicks)};
  DrawAxes(f, m, QStringLiteral("Magnitude (dB)"));
  for (int k : traces) DrawCurve(f, m, data, k, &Decibels, std::numeric_limits<double>::infinity(), panel.area);
  if (peakMarker) DrawPeakMarker(f, m, data, panel.frame);
}

void DrawPhasePanel(Frame& f, const Panel& panel, const TwoPort& data, const std::vector<int>& traces) {
  DrawPanelTitle(f, panel.frame, QStringLiteral("Phase"));
  DrawLegend(f, panel.frame, traces);
  if (panel.area.isEmpty()) return;
  Mapping m{QRectF(panel.area), FrequencyAxisFor(data, panel.area, f.base), PhaseAxis()};
  DrawAxes(f, m, QString::fromUtf8("Phase (\u00b0)"));
  const double halfAxis = panel.area.height() / 2.0;
  for (int k : traces) DrawCurve(f, m, data, k, &PhaseDegrees, halfAxis, panel.area);
}

}  // namespace

PlotLayout LayoutPlot(const TwoPort& data, const PlotCaption& caption, QSize size) {
  PlotLayout layout;
  const int w = size.width();
  const int h = size.height();
  const int base = BaseSize(size);
  const int margin = base;
  const int titleHeight = static_cast<int>(base * (caption.comment.empty() ? 1.8 : 3.1));
  layout.title = QRect(margin, margin / 2, std::max(0, w - 2 * margin), titleHeight);
  const int top = layout.title.bottom() + 1 + margin / 2;
  const QRect grid(margin, top, std::max(0, w - 2 * margin), std::max(0, h - top - margin / 2));
  const int gap = margin;
  const int cellW = std::max(0, (grid.width() - gap) / 2);
  const int cellH = std::max(0, (grid.height() - gap) / 2);
  auto cell = [&](int col, int row) {
    return QRect(grid.x() + col * (cellW + gap), grid.y() + row * (cellH + gap), cellW, cellH);
  };
  auto rectPanel = [&](const QRect& frame, int headerLines) {
    return Panel{true, frame, RectArea(frame, base, headerLines)};
  };
  if (data.ports == 1) {
    layout.reflection = rectPanel(cell(0, 0), HeaderLines(false));
    layout.phase = rectPanel(cell(0, 1), HeaderLines(false));
    const QRect right(grid.x() + cellW + gap, grid.y(), cellW, grid.height());
    layout.smith = Panel{true, right, SmithArea(right, base)};
  } else {
    layout.transmission = rectPanel(cell(0, 0), HeaderLines(true));
    layout.reflection = rectPanel(cell(1, 0), HeaderLines(false));
    layout.phase = rectPanel(cell(0, 1), HeaderLines(false));
    layout.smith = Panel{true, cell(1, 1), SmithArea(cell(1, 1), base)};
  }
  return layout;
}

void DrawPlot(QPainter& painter, const TwoPort& data, const PlotCaption& caption, QSize size) {
  const PlotLayout layout = LayoutPlot(data, caption, size);
  Frame f{painter, BaseSize(size), QFont(), QFont(), QFont(), {}, {}};
  f.font.setFamily(QStringLiteral("DejaVu Sans"));
  f.font.setStyleHint(QFont::SansSerif);
  f.font.setPixelSize(f.base);
  f.bold = f.font;
  f.bold.setBold(true);
  f.small = f.font;
  f.small.setPixelSize(std::max(6, f.base * 9 / 10));
  f.points.reserve(data.frequencies.size());
  f.thinned.reserve(data.frequencies.size());

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);

  QFont titleFont = f.bold;
  titleFont.setPixelSize(f.base * 13 / 10);
  painter.setFont(titleFont);
  painter.setPen(kTextColour);
  const QString title =
      caption.title.empty() ? QStringLiteral("S-parameters") : QString::fromStdString(caption.title);
  const QRect& t = layout.title;
  painter.drawText(QRectF(t.x(), t.y(), t.width(), f.base * 1.8), Qt::AlignLeft | Qt::AlignVCenter, title);
  if (!caption.comment.empty()) {
    painter.setFont(f.font);
    painter.drawText(QRectF(t.x(), t.y() + f.base * 1.8, t.width(), f.base * 1.3), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(caption.comment));
  }

  if (data.ports == 1) {
    DrawMagnitudePanel(f, layout.reflection, data, QStringLiteral("Reflection |S11|"), {kS11}, false);
    DrawPhasePanel(f, layout.phase, data, {kS11});
    DrawSmithPanel(f, layout.smith, data, {kS11});
  } else {
    DrawMagnitudePanel(f, layout.transmission, data, QStringLiteral("Transmission |S21|, |S12|"), {kS21, kS12}, true);
    DrawMagnitudePanel(f, layout.reflection, data, QStringLiteral("Reflection |S11|, |S22|"), {kS11, kS22}, false);
    DrawPhasePanel(f, layout.phase, data, {kS11, kS21, kS12, kS22});
    DrawSmithPanel(f, layout.smith, data, {kS11, kS22});
  }
  painter.restore();
}

QImage RenderPlotImage(const TwoPort& data, const PlotCaption& caption, QSize size) {
  if (size.isEmpty()) return QImage();
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawPlot(painter, data, caption, size);
  painter.end();
  return image;
}

}  // namespace quorlin::plot
