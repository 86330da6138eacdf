#include "plot/plot_model.h"

#include "analysis/conversions.h"
#include "base/frequency_units.h"
#include "base/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quorlin::plot {

namespace {

// Slack for k * step landing a hair off a range end (3e9 / 5e8 is not
// always exactly 6 in binary).
constexpr double kTickSlack = 1e-9;

double FirstMultiple(double lo, double step) { return std::ceil(lo / step - kTickSlack); }
double LastMultiple(double hi, double step) { return std::floor(hi / step + kTickSlack); }

double TickCount(double lo, double hi, double step) {
  return LastMultiple(hi, step) - FirstMultiple(lo, step) + 1;
}

// Enough decimals to tell neighbouring ticks apart.
int DecimalsForStep(double step) {
  if (!(step > 0) || !std::isfinite(step)) return 0;
  return std::max(0, static_cast<int>(-std::floor(std::log10(step) + kTickSlack)));
}

void FillTicks(Axis& axis, double scale) {
  // Far beyond any axis drawn; it bounds the loop where doubles run out of
  // integers (k + 1 == k above 2^53) or the span is not finite.
  constexpr double kMostTicks = 64;
  const int decimals = DecimalsForStep(axis.step / scale);
  const double first = FirstMultiple(axis.lo, axis.step);
  const double last = LastMultiple(axis.hi, axis.step);
  const double count = last - first + 1;
  if (!(count >= 1 && count <= kMostTicks)) {
    // No usable step: label the ends.
    axis.ticks.push_back({axis.lo, FormatLabel(axis.lo / scale, decimals)});
    if (axis.hi != axis.lo) axis.ticks.push_back({axis.hi, FormatLabel(axis.hi / scale, decimals)});
    return;
  }
  for (int n = 0; n < static_cast<int>(count); ++n) {
    const double value = (first + n) * axis.step;
    axis.ticks.push_back({value, FormatLabel(value / scale, decimals)});
  }
}

}  // namespace

double NiceStep(double lo, double hi, int maxTicks) {
  const double span = hi - lo;
  if (!(span > 0) || !std::isfinite(span) || maxTicks < 2) return 1.0;
  double decade = std::pow(10.0, std::floor(std::log10(span / maxTicks)));
  // Each candidate is at most 2.5 times the one before, so the first that
  // fits still leaves four ticks or more.
  for (int guard = 0; guard < 64; ++guard) {
    for (double mantissa : {1.0, 2.0, 5.0}) {
      const double step = mantissa * decade;
      if (TickCount(lo, hi, step) <= maxTicks) return step;
    }
    decade *= 10;
  }
  return span;
}

std::string FormatLabel(double value, int decimals) {
  std::string text;
  AppendFixed(text, value, std::clamp(decimals, 0, 20));
  if (text.size() > 1 && text[0] == '-' && text.find_first_of("123456789") == std::string::npos &&
      text.find_first_of("ni") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

std::string FormatFrequency(double hz) {
  const FrequencyUnit unit = UnitFor(hz);
  const double v = hz / unit.hz;
  const int intDigits = std::fabs(v) >= 1 && std::isfinite(v) ? static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1 : 1;
  std::string text = FormatLabel(v, std::max(0, 6 - intDigits));
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text + " " + std::string(unit.name);
}

Axis FrequencyAxis(double lo, double hi, int maxTicks) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    lo = 0;
    hi = 1;
  }
  if (lo > hi) std::swap(lo, hi);
  if (lo == hi) {
    const double pad = lo == 0 ? 1.0 : std::fabs(lo) * 0.01;
    lo -= lo == 0 ? 0 : pad;
    hi += pad;
  }
  Axis axis;
  axis.lo = lo;
  axis.hi = hi;
  axis.step = NiceStep(lo, hi, maxTicks);
  const FrequencyUnit unit = UnitFor(std::max(std::fabs(lo), std::fabs(hi)));
  axis.unit = std::string(unit.name);
  axis.unitScale = unit.hz;
  FillTicks(axis, unit.hz);
  return axis;
}

Axis ValueAxis(double lo, double hi, int maxTicks) {
  Axis axis;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) {
    lo = std::isfinite(lo) ? lo : 0;
    hi = lo + 1;
  }
  axis.lo = lo;
  axis.hi = hi;
  axis.step = NiceStep(lo, hi, maxTicks);
  FillTicks(axis, 1.0);
  return axis;
}

Axis PhaseAxis() {
  Axis axis;
  axis.lo = -180;
  axis.hi = 180;
  axis.step = 45;
  FillTicks(axis, 1.0);
  return axis;
}

double Decibels(Complex z) { return MagnitudeDecibels(z); }

double PhaseDegrees(Complex z) {
  if (z.real == 0 && z.imag == 0) return 0.0;
  double degrees = AngleDegrees(z);
  if (degrees <= -180.0) degrees += 360.0;
  return degrees;
}

double ClampToAxis(double value, double lo, double hi) {
  if (std::isnan(value)) return value;
  return std::clamp(value, lo, hi);
}

Range AutoDbRange(const std::vector<const std::vector<double>*>& traces, int maxTicks, double headroom) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  bool minusInf = false;
  for (const std::vector<double>* trace : traces) {
    if (trace == nullptr) continue;
    for (double v : *trace) {
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      } else if (v < 0) {
        minusInf = true;
      }
    }
  }
  if (lo > hi) return {-60.0, 0.0};
  if (hi - lo < 1e-9) {
    lo -= 5;
    hi += 5;
  }
  // Rounding out may widen the range enough for a coarser step; round again
  // until the ends are ticks of the step the axis will pick.
  Range range{lo, hi};
  double step = NiceStep(lo, hi, maxTicks);
  for (int guard = 0; guard < 8; ++guard) {
    range = {std::floor(lo / step) * step, std::ceil(hi / step) * step};
    if (minusInf) range.lo -= step;
    // Each step widens the room wanted too, but by less than the step while
    // the headroom is below a half: a few steps settle it.
    for (int more = 0; more < 16; ++more) {
      const double room = headroom * (range.hi - range.lo);
      if (range.hi - hi < room) {
        range.hi += step;
      } else if (lo - range.lo < room) {
        range.lo -= step;
      } else {
        break;
      }
    }
    const double next = NiceStep(range.lo, range.hi, maxTicks);
    if (next == step) break;
    step = next;
  }
  return range;
}

ChartPoint SmithPoint(Complex gamma) { return {gamma.real, gamma.imag}; }

ChartPoint SmithToPixel(Complex gamma, double cx, double cy, double radius) {
  const ChartPoint p = SmithPoint(gamma);
  return {cx + radius * p.x, cy - radius * p.y};
}

Complex NormalisedImpedanceToGamma(Complex z) { return (z - Complex{1, 0}) / (z + Complex{1, 0}); }

Circle ResistanceCircle(double r) { return {r / (1 + r), 0.0, 1 / (1 + r)}; }

Circle ReactanceCircle(double x) { return {1.0, 1 / x, 1 / std::fabs(x)}; }

Arc ReactanceArc(double x) {
  const Circle c = ReactanceCircle(x);
  const Complex rim = NormalisedImpedanceToGamma({0, x});
  const double start = std::atan2(0.0 - c.cy, 1.0 - c.cx);
  double span = std::atan2(rim.imag - c.cy, rim.real - c.cx) - start;
  constexpr double kTurn = 2 * std::numbers::pi;
  if (span < 0) span += kTurn;
  // Of the two ways round, the chart's is the one through the unit disc.
  const double middle = start + span / 2;
  if (std::hypot(c.cx + c.radius * std::cos(middle), c.cy + c.radius * std::sin(middle)) > 1.0) span -= kTurn;
  return {c, start * 360 / kTurn, span * 360 / kTurn};
}

namespace {

bool Inside(ChartPoint p) { return p.x * p.x + p.y * p.y <= 1.0; }

// Far enough out that no chord of the disc changes by a visible amount when
// a point beyond it is pulled in along its ray, and small enough that its
// square and its products stay far from overflow.
constexpr double kFarRadius = 1e6;

ChartPoint PulledIn(ChartPoint p) {
  // The direction first, from parts scaled to at most 1, so nothing overflows.
  const double largest = std::max(std::fabs(p.x), std::fabs(p.y));
  if (!(largest > kFarRadius / 2)) return p;
  double x = p.x / largest;
  double y = p.y / largest;
  if (std::isinf(largest)) {
    x = std::isinf(p.x) ? std::copysign(1.0, p.x) : 0.0;
    y = std::isinf(p.y) ? std::copysign(1.0, p.y) : 0.0;
  }
  const double unit = std::hypot(x, y);
  if (largest <= kFarRadius / unit) return p;
  return {x / unit * kFarRadius, y / unit * kFarRadius};
}

ChartPoint Plus(ChartPoint p, ChartPoint u, double s) { return {p.x + s * u.x, p.y + s * u.y}; }

// Exactly on the rim, against the last bits of rounding.
ChartPoint OnRim(ChartPoint p) {
  const double r = std::hypot(p.x, p.y);
  return r > 0 ? ChartPoint{p.x / r, p.y / r} : p;
}

// The unit direction from a to b and the distance; false when they coincide.
bool Direction(ChartPoint a, ChartPoint b, ChartPoint& u, double& length) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  length = std::hypot(dx, dy);
  if (!(length > 0)) return false;
  u = {dx / length, dy / length};
  return true;
}

// How far from p, inside the disc, the rim lies along the unit direction u.
// Every term is of the disc's size, so nothing cancels.
double ToRim(ChartPoint p, ChartPoint u) {
  const double along = p.x * u.x + p.y * u.y;
  const double inside = 1 - (p.x * p.x + p.y * p.y);
  return -along + std::sqrt(std::max(0.0, along * along + inside));
}

}  // namespace

std::vector<std::vector<ChartPoint>> CutToUnitDisc(const ChartPoint* points, std::size_t n) {
  std::vector<std::vector<ChartPoint>> pieces;
  std::vector<ChartPoint> piece;
  const auto close = [&] {
    if (!piece.empty()) pieces.push_back(std::move(piece));
    piece.clear();
  };
  bool havePrevious = false;
  ChartPoint previous;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(points[i].x) || std::isnan(points[i].y)) {
      close();
      havePrevious = false;
      continue;
    }
    const ChartPoint p = PulledIn(points[i]);
    ChartPoint u;
    double length = 0;
    if (!havePrevious || !Direction(previous, p, u, length)) {
      if (!havePrevious && Inside(p)) piece.push_back(p);
    } else if (Inside(previous) && Inside(p)) {
      piece.push_back(p);
    } else if (Inside(previous)) {
      // Leaving: the piece ends on the rim.
      piece.push_back(OnRim(Plus(previous, u, std::min(length, ToRim(previous, u)))));
      close();
    } else if (Inside(p)) {
      // Entering: a new piece starts on the rim.
      close();
      const ChartPoint back{-u.x, -u.y};
      piece.push_back(OnRim(Plus(p, back, std::min(length, ToRim(p, back)))));
      piece.push_back(p);
    } else {
      // Both outside: a chord, when the line's point nearest the centre lies
      // inside and between them.
      const double nearest = -(previous.x * u.x + previous.y * u.y);
      const ChartPoint c = Plus(previous, u, nearest);
      const double depth = 1 - (c.x * c.x + c.y * c.y);
      if (nearest > 0 && nearest < length && depth > 0) {
        close();
        const double half = std::sqrt(depth);
        piece = {OnRim(Plus(c, u, -half)), OnRim(Plus(c, u, half))};
        close();
      }
    }
    previous = p;
    havePrevious = true;
  }
  close();
  return pieces;
}

const std::vector<double>& SmithResistances() {
  static const std::vector<double> values{0, 0.2, 0.5, 1, 2, 5};
  return values;
}

const std::vector<double>& SmithReactances() {
  static const std::vector<double> values{0.2, 0.5, 1, 2, 5};
  return values;
}

}  // namespace quorlin::plot
