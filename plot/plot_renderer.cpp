#include "plot/plot_renderer.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "analysis/marker_search.h"
#include "plot/plot_model.h"
#include "touchstone/file_replace.h"

namespace quorlin::plot {

namespace {


const QColor kGridColour(222, 222, 222);
const QColor kSmithGridColour(200, 200, 200);
const QColor kFrameColour(80, 80, 80);
const QColor kTextColour(30, 30, 30);

QColor TraceColour(int k) { return QColor::fromRgb(kTraceColours[k]); }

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

std::size_t TraceLength(const PlotData& data, int k) {
  if (data.ports == 1 && k != kS11) return 0;
  return std::min(data.frequencies.size(), data.s[k].size());
}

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

QRectF Inflated(const QRect& r, double by) { return QRectF(r).adjusted(-by, -by, by, by); }

// How a run of points is thinned before stroking: the stroker's cost grows
// with the vertices, and a 1601-point trace has several per pixel column.
enum class Thinning {
  kPerColumn,  // x ascending: first, lowest, highest and last point of each pixel column
  kNearby,     // any curve: drops points within half a pixel of the last one kept
};

// Appends the thinned points[start, end) to out.
void Thin(const QPointF* points, std::size_t start, std::size_t end, Thinning how, std::vector<QPointF>& out) {
  out.clear();
  if (how == Thinning::kNearby) {
    for (std::size_t i = start; i < end; ++i) {
      if (!out.empty() && i + 1 < end) {
        const QPointF d = points[i] - out.back();
        if (d.x() * d.x() + d.y() * d.y() < 0.25) continue;
      }
      out.push_back(points[i]);
    }
    return;
  }
  std::size_t i = start;
  while (i < end) {
    const double column = std::floor(points[i].x());
    std::size_t lo = i;
    std::size_t hi = i;
    std::size_t j = i + 1;
    for (; j < end && std::floor(points[j].x()) == column; ++j) {
      if (points[j].y() < points[lo].y()) lo = j;
      if (points[j].y() > points[hi].y()) hi = j;
    }
    // In the order they come, so the curve's shape inside the column stays.
    std::size_t keep[4] = {i, std::min(lo, hi), std::max(lo, hi), j - 1};
    for (std::size_t k = 0; k < 4; ++k) {
      if (k > 0 && keep[k] == keep[k - 1]) continue;
      out.push_back(points[keep[k]]);
    }
    i = j;
  }
}

// Draws points[0, n) as polylines, broken where a point is NaN or, for a
// wrapped phase, where neighbours lie more than breakJump apart.
void DrawBroken(QPainter& painter, const QPointF* points, std::size_t n, double breakJump, Thinning how,
                std::vector<QPointF>& scratch) {
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    if (end > start + 1) {
      Thin(points, start, end, how, scratch);
      painter.drawPolyline(scratch.data(), static_cast<int>(scratch.size()));
    } else if (end == start + 1) {
      painter.drawPoint(points[start]);
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(points[i].y()) || std::isnan(points[i].x())) {
      flush(i);
      start = i + 1;
    } else if (i > start && std::fabs(points[i].y() - points[i - 1].y()) > breakJump) {
      flush(i);
      start = i;
    }
  }
  flush(n);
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

Axis FrequencyAxisFor(const PlotData& data, const QRect& area, int base) {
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

void DrawCurve(Frame& f, const Mapping& m, const PlotData& data, int k, Quantity quantity, double breakJump,
               const QRect& clip) {
  const std::size_t n = TraceLength(data, k);
  if (n == 0) return;
  f.points.resize(n);
  const std::vector<Complex>& s = data.s[k];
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

void DrawPeakMarker(Frame& f, const Mapping& m, const PlotData& data, const QRect& frame) {
  const std::size_t n = TraceLength(data, kS21);
  if (n == 0) return;
  const MarkerRecord r = FindPeakInterpolated(data.frequencies.data(), data.s[kS21].data(), n);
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

void DrawMagnitudePanel(Frame& f, const Panel& panel, const PlotData& data, const QString& title,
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
    for (std::size_t i = 0; i < n; ++i) db[t][i] = Decibels(data.s[traces[t]][i]);
    refs.push_back(&db[t]);
  }
  const int maxTicks = std::clamp(panel.area.height() / (f.base * 2), 3, 10);
  const Range range = AutoDbRange(refs, maxTicks);
  Mapping m{QRectF(panel.area), FrequencyAxisFor(data, panel.area, f.base), ValueAxis(range.lo, range.hi, maxTicks)};
  DrawAxes(f, m, QStringLiteral("Magnitude (dB)"));
  for (int k : traces) DrawCurve(f, m, data, k, &Decibels, std::numeric_limits<double>::infinity(), panel.area);
  if (peakMarker) DrawPeakMarker(f, m, data, panel.frame);
}

void DrawPhasePanel(Frame& f, const Panel& panel, const PlotData& data, const std::vector<int>& traces) {
  DrawPanelTitle(f, panel.frame, QStringLiteral("Phase"));
  DrawLegend(f, panel.frame, traces);
  if (panel.area.isEmpty()) return;
  Mapping m{QRectF(panel.area), FrequencyAxisFor(data, panel.area, f.base), PhaseAxis()};
  DrawAxes(f, m, QString::fromUtf8("Phase (\u00b0)"));
  const double halfAxis = panel.area.height() / 2.0;
  for (int k : traces) DrawCurve(f, m, data, k, &PhaseDegrees, halfAxis, panel.area);
}

QString Number(double v) {
  return QString::fromStdString(v == std::floor(v) ? FormatLabel(v, 0) : FormatLabel(v, 1));
}

void DrawSmithPanel(Frame& f, const Panel& panel, const PlotData& data, const std::vector<int>& traces) {
  DrawPanelTitle(f, panel.frame, QStringLiteral("Smith chart"));
  DrawLegend(f, panel.frame, traces);
  if (panel.area.isEmpty()) return;
  QPainter& p = f.painter;
  const QRectF a(panel.area);
  const double cx = a.center().x();
  const double cy = a.center().y();
  const double radius = a.width() / 2;
  auto toPixel = [&](Complex g) {
    const ChartPoint q = SmithToPixel(g, cx, cy, radius);
    return QPointF(q.x, q.y);
  };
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
    if (r > 0) drawCircle(ResistanceCircle(r));
  }
  for (double x : SmithReactances()) {
    for (double sign : {1.0, -1.0}) {
      const Arc arc = ReactanceArc(sign * x);
      const double r = arc.circle.radius * radius;
      const QPointF centre = toPixel({arc.circle.cx, arc.circle.cy});
      const QRectF bounds(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
      QPainterPath path;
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
    const QPointF at = toPixel(NormalisedImpedanceToGamma({r, 0}));
    p.drawText(QRectF(at.x() + 2, at.y() - lh, f.base * 3, lh), Qt::AlignLeft | Qt::AlignBottom, Number(r));
  }
  for (double x : SmithReactances()) {
    for (double sign : {1.0, -1.0}) {
      const Complex g = NormalisedImpedanceToGamma({0, sign * x});
      const QPointF rim = toPixel(g);
      const QPointF out(rim.x() + g.real * f.base * 1.1, rim.y() - g.imag * f.base * 1.1);
      const QString label = (sign > 0 ? QStringLiteral("j") : QStringLiteral("-j")) + Number(x);
      p.drawText(QRectF(out.x() - f.base * 2, out.y() - lh / 2, f.base * 4, lh), Qt::AlignCenter, label);
    }
  }
  p.drawText(QRectF(cx + radius + 2, cy - lh / 2, f.base * 2, lh), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("\u221e"));

  p.save();
  p.setClipRect(QRectF(panel.frame));
  for (int k : traces) {
    const std::size_t n = TraceLength(data, k);
    if (n == 0) continue;
    f.points.resize(n);
    for (std::size_t i = 0; i < n; ++i) f.points[i] = toPixel(data.s[k][i]);
    p.setPen(QPen(TraceColour(k), std::max(2.0, f.base / 6.5), Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    DrawBroken(p, f.points.data(), n, std::numeric_limits<double>::infinity(), Thinning::kNearby, f.thinned);
  }
  p.restore();
}

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

PlotLayout LayoutPlot(const PlotData& data, QSize size) {
  PlotLayout layout;
  const int w = size.width();
  const int h = size.height();
  const int base = BaseSize(size);
  const int margin = base;
  const int titleHeight = static_cast<int>(base * (data.comment.empty() ? 1.8 : 3.1));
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

void DrawPlot(QPainter& painter, const PlotData& data, QSize size) {
  const PlotLayout layout = LayoutPlot(data, size);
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
  const QString title = data.title.empty() ? QStringLiteral("S-parameters") : QString::fromStdString(data.title);
  const QRect& t = layout.title;
  painter.drawText(QRectF(t.x(), t.y(), t.width(), f.base * 1.8), Qt::AlignLeft | Qt::AlignVCenter, title);
  if (!data.comment.empty()) {
    painter.setFont(f.font);
    painter.drawText(QRectF(t.x(), t.y() + f.base * 1.8, t.width(), f.base * 1.3), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(data.comment));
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

QImage RenderPlotImage(const PlotData& data, QSize size) {
  if (size.isEmpty()) return QImage();
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawPlot(painter, data, size);
  painter.end();
  return image;
}

bool PictureTypeKnown(const std::string& outPath, std::string& error) {
  const std::string ext = LowerExtension(outPath);
  if (ext == ".png" || ext == ".svg" || ext == ".pdf") return true;
  error = "unknown picture type \"" + ext + "\" of " + outPath + ": use .png, .svg or .pdf";
  return false;
}

bool PictureSizeValid(int width, int height, std::string& error) {
  if (width >= kMinPictureSide && height >= kMinPictureSide && width <= kMaxPictureSide &&
      height <= kMaxPictureSide)
    return true;
  error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " outside " +
          std::to_string(kMinPictureSide) + " to " + std::to_string(kMaxPictureSide);
  return false;
}

bool RenderPlot(const PlotData& data, const std::string& outPath, int width, int height, std::string& error) {
  if (!PictureTypeKnown(outPath, error) || !PictureSizeValid(width, height, error)) return false;
  const std::string ext = LowerExtension(outPath);
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    error = "drawing needs a QGuiApplication";
    return false;
  }
  const QSize size(width, height);
  const QString title = QString::fromStdString(data.title);
  // Drawn into memory first, so that the file is written like a Touchstone
  // file: complete or not at all, the old picture kept on a failure.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bool drawn = false;
  if (ext == ".png") {
    // Light compression: zlib's default level triples the time for 2% smaller files.
    drawn = RenderPlotImage(data, size).save(&buffer, "PNG", 70);
  } else if (ext == ".svg") {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    svg.setDescription(QString::fromStdString(data.comment));
    QPainter painter;
    if (painter.begin(&svg)) {
      DrawPlot(painter, data, size);
      drawn = painter.end();
    }
  } else {
    QPdfWriter pdf(&buffer);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Millimeter));
    // Device units of one point, so the picture's pixel lengths read as points.
    pdf.setResolution(72);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Quorlin"));
    QPainter painter;
    if (painter.begin(&pdf)) {
      DrawPlot(painter, data, QSize(pdf.width(), pdf.height()));
      drawn = painter.end();
    }
  }
  buffer.close();
  if (!drawn || bytes.isEmpty()) {
    error = "cannot draw " + outPath;
    return false;
  }
  const FileWriteResult written =
      ReplaceWholeFile(outPath, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!written) {
    error = "cannot write " + outPath + ": " + ErrorText(written.error);
    return false;
  }
  return true;
}

}  // namespace quorlin::plot
