#pragma once
// The arithmetic behind the plots, free of any drawing library so it can be
// checked by hand: axis ticks and labels, dB and phase, the Smith chart's
// geometry. Frequencies are in Hz.

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/complex.h"

namespace quorlin::plot {

struct Tick {
  double value = 0.0;  // in the axis' own quantity (Hz, dB, degrees)
  std::string label;   // in the axis unit, without the unit name
};

struct Axis {
  double lo = 0.0;
  double hi = 1.0;
  double step = 1.0;  // between neighbouring ticks
  std::vector<Tick> ticks;
  // For a frequency axis the unit picked ("Hz", "kHz", "MHz", "GHz") and Hz
  // per unit; empty and 1 for the others.
  std::string unit;
  double unitScale = 1.0;
};

// The 1-2-5 step that puts at most maxTicks multiples of it in [lo, hi]
// (never fewer than four when maxTicks is 10). A non-positive or non-finite
// span gives 1.
double NiceStep(double lo, double hi, int maxTicks = 10);

// An axis or marker label: "%.Nf" with a '.' whatever the locale, and "-0" as "0".
std::string FormatLabel(double value, int decimals);

// Hz with the unit that suits it and up to six significant digits, trailing
// zeros dropped: "1 GHz", "1.0025 GHz", "950 kHz", "0 Hz".
std::string FormatFrequency(double hz);

// The frequency axis spans exactly [lo, hi] (swapped when reversed, widened
// when empty or not finite); ticks are the nice multiples inside it, labelled
// in the unit picked from the larger end.
Axis FrequencyAxis(double lo, double hi, int maxTicks = 10);

// A value axis (dB) over [lo, hi] as given, ticks at nice multiples.
Axis ValueAxis(double lo, double hi, int maxTicks = 10);
// -180 to 180 degrees in steps of 45.
Axis PhaseAxis();

// 20 log10 |z|; -inf for a zero magnitude, NaN for a NaN part.
double Decibels(Complex z);
// atan2 in degrees, in (-180, 180]; 0 for a zero value.
double PhaseDegrees(Complex z);

// Where a value is drawn on an axis [lo, hi]: -inf and values below lo sit at
// lo, +inf and values above hi at hi; NaN stays NaN (a gap in the curve).
double ClampToAxis(double value, double lo, double hi);

struct Range {
  double lo = 0.0;
  double hi = 0.0;
};
// A dB axis holding every finite value of the traces, its ends ticks of the
// step ValueAxis picks for it with maxTicks; one more step below when a trace
// holds -inf, so those samples sit visibly at the bottom. No finite value
// gives [-60, 0]; a flat trace gets 5 dB either side. headroom, a fraction of
// the span below a half, is kept free between the extreme values and the ends (one more
// step where they come closer), so a marker drawn at a peak stays inside.
Range AutoDbRange(const std::vector<const std::vector<double>*>& traces, int maxTicks = 10, double headroom = 0);

// Chart coordinates of the Smith chart: the unit circle with 0 at the centre,
// +1 at the right edge and +j at the top (y grows upwards).
struct ChartPoint {
  double x = 0.0;
  double y = 0.0;
};
ChartPoint SmithPoint(Complex gamma);
// The same point in a picture where the chart's circle has centre (cx, cy)
// and radius in pixels, y growing downwards.
ChartPoint SmithToPixel(Complex gamma, double cx, double cy, double radius);

// The reflection coefficient of a normalised impedance: (z - 1) / (z + 1).
Complex NormalisedImpedanceToGamma(Complex z);

struct Circle {
  double cx = 0.0;
  double cy = 0.0;
  double radius = 0.0;
};
// The circle of constant normalised resistance r >= 0 in chart coordinates.
Circle ResistanceCircle(double r);
// The circle of constant normalised reactance x != 0 in chart coordinates;
// only its part inside the unit circle belongs to the chart.
Circle ReactanceCircle(double x);

// A piece of a circle: from startDegrees, spanDegrees counter-clockwise
// (clockwise when negative), in chart coordinates.
struct Arc {
  Circle circle;
  double startDegrees = 0.0;
  double spanDegrees = 0.0;
};
// The part of ReactanceCircle(x) inside the unit circle, from the rim at
// infinity (1, 0) to the rim at z = jx. Drawn as an arc it needs no clipping,
// which not every SVG renderer (nor Qt's SVG writer) does.
Arc ReactanceArc(double x);

// The parts of the polyline points[0, n) that lie in the unit disc, each
// cut where it crosses the rim (the crossing point ends or starts it). NaN
// points break the line. Points of any size, up to the largest doubles, are
// handled without overflow. Qt's SVG writer drops clip paths, so the chart's
// traces are cut here rather than clipped by the painter.
std::vector<std::vector<ChartPoint>> CutToUnitDisc(const ChartPoint* points, std::size_t n);

// The resistances and reactances the chart draws.
const std::vector<double>& SmithResistances();
const std::vector<double>& SmithReactances();  // positive; drawn for +x and -x

}  // namespace quorlin::plot
