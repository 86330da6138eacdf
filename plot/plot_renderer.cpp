/*
 * Lays out and paints the picture of a one- or two-port network. LayoutPlot divides the size into
 * a title and panels; DrawPlot then makes a Frame, which carries the painter, fonts, layer, marker
 * and reusable point buffers through the drawing functions. Each panel against frequency derives
 * its axes from the data, joins them with its area in a Mapping and draws its background and
 * foreground parts through that. SceneOf and FrequencyAt derive the same axes without drawing, so
 * a change to the axis rules reaches the picture, the test for a stale background and the pointer
 * readout together.
 */
#include "plot/plot_renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/marker_search.h"
#include "plot/marker_readout.h"
#include "plot/panel_drawing.h"
#include "plot/plot_model.h"
#include "plot/polyline.h"

namespace quorlin::plot {

namespace {

// Every length in the picture follows the font size, so a larger picture is
// the same picture scaled.
int BaseSize(QSize size) { return std::clamp(std::min(size.width(), size.height() * 4 / 3) / 75, 8, 40); }

// The second line is the row under the title where DrawPeakMarker writes its annotation.
int HeaderLines(bool withMarkerLine) { return withMarkerLine ? 2 : 1; }

// The margins leave room for what DrawAxes writes outside the area: tick labels and the turned
// value label on the left, tick labels and the frequency caption below. With base 10 and one
// header line they are 54 left, 19 top, 10 right and 29 bottom; a second line makes the top 34.
QRect RectArea(const QRect& frame, int base, int headerLines) {
  const int header = static_cast<int>(base * (0.4 + 1.5 * headerLines));
  QRect area = frame.adjusted(static_cast<int>(base * 5.4), header, -base, -static_cast<int>(base * 2.9));
  // A frame too small for its margins gives an empty area. The panel functions test for that
  // before they map anything, since a negative width would mirror the curves.
  if (area.width() < 1 || area.height() < 1) return QRect(frame.topLeft(), QSize(0, 0));
  return area;
}

// The largest square that fits under the header, centred in what is left, so the unit circle stays
// round. From 300 x 200 available the side is 200, moved 50 to the right.
QRect SmithArea(const QRect& frame, int base) {
  const QRect avail = frame.adjusted(base * 2, static_cast<int>(base * 3.2), -base * 2, -base * 2);
  const int side = std::min(avail.width(), avail.height());
  if (side < 1) return QRect(frame.topLeft(), QSize(0, 0));
  return QRect(avail.x() + (avail.width() - side) / 2, avail.y() + (avail.height() - side) / 2, side, side);
}

// Linear maps from axis values to pixels; both need hi to differ from lo. Y counts up from the
// bottom because Qt's y grows downwards. With left 100, width 400 and an axis from 1 to 3, the
// value 1.5 lies at 100 + 0.25 * 400 = 200.
struct Mapping {
  QRectF area;
  Axis x;
  Axis y;
  double X(double v) const { return area.left() + (v - x.lo) / (x.hi - x.lo) * area.width(); }
  double Y(double v) const { return area.bottom() - (v - y.lo) / (y.hi - y.lo) * area.height(); }
};

// Draws the grid first and the frame over it, then the labels outside the area. Tick positions go
// through the same Mapping as the curves, so the two agree.
void DrawAxes(Frame& f, const Mapping& m, const QString& yLabel) {
  QPainter& p = f.painter;
  const QRectF& a = m.area;
  p.setPen(QPen(kGridColour, 1));
  for (const Tick& t : m.x.ticks) p.drawLine(QPointF(m.X(t.value), a.top()), QPointF(m.X(t.value), a.bottom()));
  for (const Tick& t : m.y.ticks) p.drawLine(QPointF(a.left(), m.Y(t.value)), QPointF(a.right(), m.Y(t.value)));
  p.setPen(QPen(kFrameColour, 1));
  // drawRect fills with the current brush, which would cover the grid just drawn.
  p.setBrush(Qt::NoBrush);
  p.drawRect(a);

  p.setFont(f.small);
  p.setPen(kTextColour);
  const double labelHeight = f.base * 1.3;
  for (const Tick& t : m.x.ticks) {
    // The box is centred on the tick and wider than the area's margin on the right, so labels at
    // the ends stay centred under their grid lines.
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
  // Moves the origin to the left of the area at half its height and turns it, so the label reads
  // upwards and is centred along the axis. Without the restore, everything drawn later would be
  // turned as well.
  p.save();
  p.translate(a.left() - f.base * 4.6, a.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-a.height() / 2, -labelHeight, a.height(), labelHeight), Qt::AlignHCenter | Qt::AlignBottom,
             yLabel);
  p.restore();
}

// The axis spans the finite frequencies of the measurement, not those of a memory. With no finite
// frequency FrequencyAxis receives lo = +infinity and hi = -infinity, so it has to cope with an
// inverted range.
Axis FrequencyAxisFor(const TwoPort& data, const QRect& area, int base) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (double f : data.frequencies) {
    if (!std::isfinite(f)) continue;
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  // One tick for every five base lengths, within 4 to 10: an area 300 wide with base 10 asks for
  // at most 6.
  const int maxTicks = std::clamp(area.width() / (base * 5), 4, 10);
  return FrequencyAxis(lo, hi, maxTicks);
}

// Value of trace k at i in the panel's quantity.
using Quantity = double (*)(Complex);

// Turns one trace into pixels in f.points, a buffer each curve overwrites, and draws it with
// breaks. The data may be the measurement or the memory; the Mapping is the measurement's in both
// cases.
void DrawCurve(Frame& f, const Mapping& m, const TwoPort& data, int k, Quantity quantity, double breakJump,
               bool memory) {
  const std::size_t n = TraceLength(data, k);
  if (n == 0) return;
  f.points.resize(n);
  const std::vector<Complex>& s = data.sparams[k];
  // Values and frequencies are held to the area, so no curve needs a clip to stay in it.
  // A memory taken over another range shows only where the two overlap.
  constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t i = 0; i < n; ++i) {
    const double hz = data.frequencies[i];
    const double v = ClampToAxis(quantity(s[i]), m.y.lo, m.y.hi);
    // A frequency that is not a number fails both comparisons and so becomes a gap too. The point
    // stays in the array as NaN, which keeps the curve from being joined across it.
    f.points[i] = hz >= m.x.lo && hz <= m.x.hi ? QPointF(m.X(hz), m.Y(v)) : QPointF(kGap, kGap);
  }
  f.painter.setPen(CurvePen(f, k, memory));
  DrawBroken(f.painter, f.points.data(), n, breakJump, Thinning::kPerColumn, f.thinned);
}

// Thin lines on pixel centres, so they stay one crisp pixel wide.
double PixelCentre(double v) { return std::floor(v) + 0.5; }

// The mouse marker: a line at its frequency and a dot on each curve there.
void DrawFrequencyMarker(Frame& f, const Mapping& m, const TwoPort& data, const std::vector<int>& traces,
                         Quantity quantity) {
  // The index was found on the measurement's frequencies. A trace may be shorter than these, so
  // its own length is tested again before its sample is read.
  if (!f.marker || *f.marker >= data.frequencies.size()) return;
  const double x = m.X(ClampToAxis(data.frequencies[*f.marker], m.x.lo, m.x.hi));
  QPainter& p = f.painter;
  // One crisp pixel, like the -3 dB lines.
  p.setPen(QPen(QColor::fromRgb(kCursorColour), 1));
  p.drawLine(QPointF(PixelCentre(x), m.area.top()), QPointF(PixelCentre(x), m.area.bottom()));
  for (int k : traces) {
    if (*f.marker >= TraceLength(data, k)) continue;
    const double v = ClampToAxis(quantity(data.sparams[k][*f.marker]), m.y.lo, m.y.hi);
    // A sample without a value has no height to put a dot at; the line and the other dots are
    // still drawn.
    if (!std::isnan(v)) DrawMarkerDot(f, QPointF(x, m.Y(v)), k);
  }
}

// A missing -3 dB point is a record with both frequency and value zero. Both are tested, so a
// point at 0 Hz with a nonzero value still counts as found.
bool Found(double freq, Complex value) { return !(freq == 0 && value == Complex{}); }

// The annotation of the peak, longest first: a narrow panel takes a shorter one.
std::vector<QString> MarkerTexts(const MarkerRecord& r, double peakDb) {
  auto freq = [](double hz) { return QString::fromStdString(FormatFrequency(hz)); };
  const QString peak =
      QStringLiteral("peak %1 dB at %2").arg(QString::fromStdString(FormatLabel(peakDb, 2)), freq(r.freq));
  const bool lower = Found(r.lowerFreq, r.lowerValue);
  const bool upper = Found(r.upperFreq, r.upperValue);
  QString full = QStringLiteral("S21 ") + peak +
                 QStringLiteral("; -3 dB %1 to %2")
                     .arg(lower ? freq(r.lowerFreq) : QStringLiteral("none"),
                          upper ? freq(r.upperFreq) : QStringLiteral("none"));
  std::vector<QString> texts;
  // The bandwidth needs both edges: 1.9 GHz and 2.1 GHz give 200 MHz. With one missing, the full
  // text says "none" in its place and no bandwidth is offered.
  if (lower && upper) {
    const QString bandwidth = QStringLiteral("; BW %1").arg(freq(r.upperFreq - r.lowerFreq));
    texts = {full + bandwidth, peak + bandwidth};
  } else {
    texts = {full};
  }
  texts.push_back(peak);
  return texts;
}

// What the peak's triangle stands above the peak, in base units: the dB
// axis keeps this much room over its highest value.
constexpr double kMarkerRise = 1.2;

// Writes the peak's annotation in the second header line, then marks the peak and its -3 dB points
// in the area. The search interpolates, so the peak may lie between two samples.
void DrawPeakMarker(Frame& f, const Mapping& m, const TwoPort& data, const QRect& frame) {
  const std::size_t n = TraceLength(data, kS21);
  if (n == 0) return;
  const MarkerRecord r = FindPeakInterpolated(data.frequencies.data(), data.sparams[kS21].data(), n);
  const double peakDb = quorlin::MagnitudeDb(r);
  QPainter& p = f.painter;
  p.setFont(f.font);
  p.setPen(kTextColour);
  const QRectF textRect(frame.x(), frame.y() + f.base * 1.7, frame.width(), f.base * 1.4);
  // Without a finite peak level there is nothing to place on the axes, so the text says so and the
  // lines and triangle are left out.
  if (!std::isfinite(peakDb)) {
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("S21 peak: none"));
    return;
  }
  const FittedLine text = FitLine(f.font, MarkerTexts(r, peakDb), textRect.width());
  p.setFont(text.font);
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text.text);

  const QColor colour = QColor::fromRgb(kMarkerColour);
  QPen dashed(colour, 1, Qt::DashLine);
  // The level is 3 dB under the interpolated peak, held to the axis so that the line stays inside
  // the area when the axis ends above it.
  const double level = PixelCentre(m.Y(ClampToAxis(peakDb - 3, m.y.lo, m.y.hi)));
  const bool lower = Found(r.lowerFreq, r.lowerValue);
  const bool upper = Found(r.upperFreq, r.upperValue);
  // Computed for a missing edge as well, where the value means nothing; the found flags below
  // decide whether it is used.
  const double lowerX = PixelCentre(m.X(ClampToAxis(r.lowerFreq, m.x.lo, m.x.hi)));
  const double upperX = PixelCentre(m.X(ClampToAxis(r.upperFreq, m.x.lo, m.x.hi)));
  p.setPen(dashed);
  if (lower) p.drawLine(QPointF(lowerX, m.area.top()), QPointF(lowerX, m.area.bottom()));
  if (upper) p.drawLine(QPointF(upperX, m.area.top()), QPointF(upperX, m.area.bottom()));
  if (lower && upper) p.drawLine(QPointF(lowerX, level), QPointF(upperX, level));

  // A filled triangle pointing down at the peak, never above the area
  // (where the annotation is), whatever the axis left for it.
  const double h = f.base * 0.8;
  // The tip stands a quarter base above the peak, but at least the triangle's height under the
  // area's top. With base 10, the top at 50 and the peak at 55, the first choice is 52.5 and the
  // limit 58; the tip goes to 58 and the flat edge to 50.
  const double tipY = std::max(m.Y(ClampToAxis(peakDb, m.y.lo, m.y.hi)) - f.base * 0.25, m.area.top() + h);
  const QPointF tip(m.X(ClampToAxis(r.freq, m.x.lo, m.x.hi)), tipY);
  const QPointF triangle[3] = {tip, tip + QPointF(-h * 0.55, -h), tip + QPointF(h * 0.55, -h)};
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(triangle, 3);
  p.setBrush(Qt::NoBrush);
}

// One tick for every two base lengths, within 3 to 10. MagnitudeRange and ValueAxis must be given
// the same count, so both take it from here.
int MagnitudeTicks(const Frame& f, const Panel& panel) {
  return std::clamp(panel.area.height() / (f.base * 2), 3, 10);
}

void AppendDb(const TwoPort& data, const std::vector<int>& traces, std::vector<std::vector<double>>& db) {
  for (int k : traces) {
    const std::size_t n = TraceLength(data, k);
    // The reference is used up before the next trace is appended, which could move the vectors. A
    // trace without samples adds an empty list.
    std::vector<double>& values = db.emplace_back(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = Decibels(data.sparams[k][i]);
  }
}

// The dB range of a magnitude panel: the curves and the memory, with room for the markers.
Range MagnitudeRange(const Frame& f, const Panel& panel, const TwoPort& data, const std::vector<int>& traces) {
  // The dB values once, for the range; drawing recomputes them, cheaper than
  // keeping more arrays.
  std::vector<std::vector<double>> db;
  db.reserve(2 * traces.size());
  AppendDb(data, traces, db);
  if (f.memory) AppendDb(*f.memory, traces, db);
  std::vector<const std::vector<double>*> refs;
  // Pointers are taken after the last append, because a growing db would move its elements and
  // leave them dangling.
  for (const std::vector<double>& values : db) refs.push_back(&values);
  // Room for the peak's triangle above and the marker's dot below.
  const double headroom = std::min(0.25, kMarkerRise * f.base / std::max(1, panel.area.height()));
  return AutoDbRange(refs, MagnitudeTicks(f, panel), headroom);
}

void DrawMagnitudePanel(Frame& f, const Panel& panel, const TwoPort& data, const std::vector<QString>& titles,
                        const std::vector<int>& traces, bool peakMarker) {
  if (f.background()) DrawPanelHeader(f, panel.frame, titles, data, traces);
  if (panel.area.isEmpty()) return;
  // Worked out in both layers, not just the background, since a foreground drawn on its own must
  // land on the axes already there. The memory widens the range, so both layers need the same
  // overlay.
  const Range range = MagnitudeRange(f, panel, data, traces);
  const int maxTicks = MagnitudeTicks(f, panel);
  Mapping m{QRectF(panel.area), FrequencyAxisFor(data, panel.area, f.base), ValueAxis(range.lo, range.hi, maxTicks)};
  // An infinite threshold, which no finite step exceeds: a steep dB curve is still one line.
  const double noBreak = std::numeric_limits<double>::infinity();
  if (f.background()) {
    DrawAxes(f, m, QStringLiteral("Magnitude (dB)"));
    if (f.memory)
      for (int k : traces) DrawCurve(f, m, *f.memory, k, &Decibels, noBreak, true);
  }
  if (!f.foreground()) return;
  for (int k : traces) DrawCurve(f, m, data, k, &Decibels, noBreak, false);
  if (peakMarker) DrawPeakMarker(f, m, data, panel.frame);
  DrawFrequencyMarker(f, m, data, traces, &Decibels);
}

// Like a magnitude panel, but on PhaseAxis, which takes nothing from the data; the frequency axis
// alone can change with a sweep.
void DrawPhasePanel(Frame& f, const Panel& panel, const TwoPort& data, const std::vector<int>& traces) {
  if (f.background()) DrawPanelHeader(f, panel.frame, {QStringLiteral("Phase")}, data, traces);
  if (panel.area.isEmpty()) return;
  Mapping m{QRectF(panel.area), FrequencyAxisFor(data, panel.area, f.base), PhaseAxis()};
  // The jump at which a curve is broken. A phase that wraps from near one end of the axis to near
  // the other moves almost the full height, well over half, and would otherwise draw a vertical
  // stroke.
  const double halfAxis = panel.area.height() / 2.0;
  if (f.background()) {
    DrawAxes(f, m, QString::fromUtf8("Phase (\u00b0)"));
    if (f.memory)
      for (int k : traces) DrawCurve(f, m, *f.memory, k, &PhaseDegrees, halfAxis, true);
  }
  if (!f.foreground()) return;
  for (int k : traces) DrawCurve(f, m, data, k, &PhaseDegrees, halfAxis, false);
  DrawFrequencyMarker(f, m, data, traces, &PhaseDegrees);
}

// The panels of a picture with their traces: what LayoutPlot lays out and DrawPlot draws.
struct PanelTraces {
  // A pointer to member names the panel without a layout at hand; it is applied later as
  // layout.*panel.
  Panel PlotLayout::*panel;
  std::vector<int> traces;
};

// The order sets the order of the values in PlotScene::axes. LayoutPlot and DrawPlot name their
// panels and traces themselves, so a change here has to be made there too.
std::vector<PanelTraces> FrequencyPanels(const TwoPort& data) {
  if (data.ports == 1) return {{&PlotLayout::reflection, {kS11}}, {&PlotLayout::phase, {kS11}}};
  return {{&PlotLayout::transmission, {kS21, kS12}},
          {&PlotLayout::reflection, {kS11, kS22}},
          {&PlotLayout::phase, {kS11, kS21, kS12, kS22}}};
}

// Shared by the drawing and by FrequencyAt, so the pointer finds samples of exactly the traces the
// chart was given.
std::vector<int> SmithTraces(const TwoPort& data) {
  return data.ports == 1 ? std::vector<int>{kS11} : std::vector<int>{kS11, kS22};
}

}  // namespace

// Cuts the size into a title strip and a grid of two by two cells. At 800 x 600 without a comment,
// base is 10, the title takes 18 from y = 5 and the grid starts at 28; it is 780 x 567, which
// gives cells of 385 x 278. Differences are held at zero, so a tiny size yields empty rectangles
// instead of negative ones.
PlotLayout LayoutPlot(const TwoPort& data, const PlotCaption& caption, QSize size) {
  PlotLayout layout;
  const int w = size.width();
  const int h = size.height();
  const int base = BaseSize(size);
  const int margin = base;
  // 3.1 is the title's row of 1.8 and the comment's row of 1.3 as DrawTitle places them.
  const int titleHeight = static_cast<int>(base * (caption.comment.empty() ? 1.8 : 3.1));
  layout.title = QRect(margin, margin / 2, std::max(0, w - 2 * margin), titleHeight);
  // QRect::bottom() is the last row inside the rectangle, hence the 1.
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
  // The transmission panel is left at its default here, not visible, and the Smith chart takes
  // both rows of the right column.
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

namespace {

// Gathers what the drawing functions share for one picture. The marker becomes the index of a
// sample here; without a marker or a reading it stays empty and DrawFrequencyMarker does nothing.
Frame MakeFrame(QPainter& painter, const TwoPort& data, QSize size, const PlotOverlay& overlay, PlotLayer layer) {
  Frame f{layer, painter, BaseSize(size), QFont(), QFont(), QFont(), {}, {}, overlay.memory, std::nullopt};
  if (overlay.markerHz)
    if (const std::optional<MarkerReading> reading = ReadMarker(data, *overlay.markerHz)) f.marker = reading->index;
  f.font.setFamily(QStringLiteral("DejaVu Sans"));
  f.font.setStyleHint(QFont::SansSerif);
  // Sizes in pixels, not points, keep the text in proportion to the layout whatever the device's
  // resolution.
  f.font.setPixelSize(f.base);
  f.bold = f.font;
  f.bold.setBold(true);
  f.small = f.font;
  f.small.setPixelSize(std::max(6, f.base * 9 / 10));
  // Reserved once for the longest trace of the measurement, so its curves share the buffer without
  // new allocations; a longer memory makes it grow.
  f.points.reserve(data.frequencies.size());
  f.thinned.reserve(data.frequencies.size());
  return f;
}

// Both lines are fitted to the title's width. An empty title is replaced by a general one, while
// an empty comment leaves its row out, as LayoutPlot does.
void DrawTitle(Frame& f, const PlotLayout& layout, const PlotCaption& caption) {
  QPainter& painter = f.painter;
  QFont titleFont = f.bold;
  titleFont.setPixelSize(f.base * 13 / 10);
  const QString title =
      caption.title.empty() ? QStringLiteral("S-parameters") : QString::fromStdString(caption.title);
  const QRect& t = layout.title;
  const FittedLine titleLine = FitLine(titleFont, {title}, t.width());
  painter.setFont(titleLine.font);
  painter.setPen(kTextColour);
  painter.drawText(QRectF(t.x(), t.y(), t.width(), f.base * 1.8), Qt::AlignLeft | Qt::AlignVCenter, titleLine.text);
  if (!caption.comment.empty()) {
    const FittedLine comment = FitLine(f.font, {QString::fromStdString(caption.comment)}, t.width());
    painter.setFont(comment.font);
    painter.drawText(QRectF(t.x(), t.y() + f.base * 1.8, t.width(), f.base * 1.3), Qt::AlignLeft | Qt::AlignVCenter,
                     comment.text);
  }
}

}  // namespace

// Collects the values the background is drawn from, by the same functions that DrawPlot's panels
// use. If the two drifted apart, a view could keep a background whose axes no longer fit its
// curves.
PlotScene SceneOf(const TwoPort& data, const PlotCaption& caption, QSize size, const PlotOverlay& overlay) {
  // A Frame needs a painter, so it gets one on a single pixel; nothing is drawn with it.
  QImage none(1, 1, QImage::Format_RGB32);
  QPainter painter(&none);
  const Frame f = MakeFrame(painter, data, size, overlay, PlotLayer::kBackground);
  const PlotLayout layout = LayoutPlot(data, caption, size);
  PlotScene scene{size, caption.title, caption.comment, {}, 0};
  for (const PanelTraces& panel : FrequencyPanels(data)) {
    const Panel& p = layout.*panel.panel;
    const Axis axis = FrequencyAxisFor(data, p.area, f.base);
    scene.axes.insert(scene.axes.end(), {axis.lo, axis.hi});
    // The phase axis is fixed, so its range cannot tell two scenes apart.
    if (panel.panel != &PlotLayout::phase) {
      const Range range = MagnitudeRange(f, p, data, panel.traces);
      scene.axes.insert(scene.axes.end(), {range.lo, range.hi});
    }
  }
  // Bit k stands for trace k: data in traces 0 and 1 alone gives 3.
  for (int k = 0; k < kSparamCount; ++k)
    if (TraceLength(data, k) > 0) scene.legends |= 1u << k;
  return scene;
}

void DrawPlot(QPainter& painter, const TwoPort& data, const PlotCaption& caption, QSize size,
              const PlotOverlay& overlay, PlotLayer layer) {
  const PlotLayout layout = LayoutPlot(data, caption, size);
  Frame f = MakeFrame(painter, data, size, overlay, layer);
  // The hints, pens, fonts and brushes set below are undone at the end, so the caller's painter
  // comes back as it was.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // The fill has to come first, as it covers the whole picture; the foreground alone leaves it out
  // to keep the background under it.
  if (f.background()) {
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    DrawTitle(f, layout, caption);
  }
  if (data.ports == 1) {
    DrawMagnitudePanel(f, layout.reflection, data, {QStringLiteral("Reflection |S11|"), QStringLiteral("|S11|")},
                       {kS11}, false);
    DrawPhasePanel(f, layout.phase, data, {kS11});
  } else {
    DrawMagnitudePanel(f, layout.transmission, data,
                       {QStringLiteral("Transmission |S21|, |S12|"), QStringLiteral("|S21|, |S12|")}, {kS21, kS12},
                       true);
    DrawMagnitudePanel(f, layout.reflection, data,
                       {QStringLiteral("Reflection |S11|, |S22|"), QStringLiteral("|S11|, |S22|")}, {kS11, kS22},
                       false);
    DrawPhasePanel(f, layout.phase, data, {kS11, kS21, kS12, kS22});
  }
  DrawSmithPanel(f, layout.smith, data, SmithTraces(data));
  painter.restore();
}

// Tries the panels against frequency first, then the Smith chart. The layout must come from
// LayoutPlot for the same network, or the point is compared with areas that were not drawn.
std::optional<double> FrequencyAt(const TwoPort& data, const PlotLayout& layout, QPointF point) {
  if (data.frequencies.empty()) return std::nullopt;
  for (const PanelTraces& panel : FrequencyPanels(data)) {
    const Panel& p = layout.*panel.panel;
    if (!p.visible || p.area.isEmpty() || !QRectF(p.area).contains(point)) continue;
    // The axis, as DrawPlot lays it out; its base size does not change its ends.
    const Axis axis = FrequencyAxisFor(data, p.area, 8);
    // The inverse of Mapping::X: with left 100, width 400 and an axis from 1 to 3 GHz, x = 200 is
    // a share of 0.25 and so 1.5 GHz. The result is the position on the axis, not the nearest
    // sample.
    const double share = (point.x() - p.area.left()) / std::max(1, p.area.width());
    return axis.lo + std::clamp(share, 0.0, 1.0) * (axis.hi - axis.lo);
  }
  const Panel& smith = layout.smith;
  if (!smith.visible || smith.area.isEmpty()) return std::nullopt;
  const QPointF centre = QRectF(smith.area).center();
  const double radius = smith.area.width() / 2.0;
  // A margin of 5 % beyond the rim still counts, so samples on the rim can be pointed at from just
  // outside.
  if (std::hypot(point.x() - centre.x(), point.y() - centre.y()) > radius * 1.05) return std::nullopt;
  std::optional<double> nearest;
  double best = std::numeric_limits<double>::infinity();
  for (int k : SmithTraces(data)) {
    const std::size_t n = TraceLength(data, k);
    for (std::size_t i = 0; i < n; ++i) {
      const QPointF at = SmithPixel(smith, data.sparams[k][i]);
      const double d = std::hypot(at.x() - point.x(), at.y() - point.y());
      // The strict comparison keeps the first of equally near samples and passes over a distance
      // that is not a number. With no sample at all the result stays empty.
      if (d < best) {
        best = d;
        nearest = data.frequencies[i];
      }
    }
  }
  return nearest;
}

QImage RenderPlotImage(const TwoPort& data, const PlotCaption& caption, QSize size) {
  if (size.isEmpty()) return QImage();
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawPlot(painter, data, caption, size);
  // Ends the painting before the image is returned, while the painter would otherwise still be
  // active on it.
  painter.end();
  return image;
}

}  // namespace quorlin::plot
