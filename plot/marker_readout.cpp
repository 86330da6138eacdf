/*
 * Finds the measured sample nearest a frequency and turns it into numbers and then into one line
 * of text. ReadMarker collects a reading for each trace that holds the sample, and
 * FormatMarkerReading prints whatever optional parts were filled in.
 */
#include "plot/marker_readout.h"

#include <cmath>

#include "analysis/conversions.h"
#include "plot/plot_model.h"

namespace quorlin::plot {

namespace {

bool IsReflection(int k) { return k == kS11 || k == kS22; }

// Infinity is written as a sign of its own; other values go to FormatLabel.
std::string Number(double value, int decimals) {
  if (std::isinf(value)) return value > 0 ? "\u221e" : "-\u221e";
  return FormatLabel(value, decimals);
}

}  // namespace

std::optional<MarkerReading> ReadMarker(const TwoPort& data, double hz) {
  // NaN must be refused here: every comparison with it is false, so the search would quietly
  // settle on sample 0.
  if (data.frequencies.empty() || std::isnan(hz)) return std::nullopt;
  std::size_t best = 0;
  double bestDistance = std::fabs(data.frequencies[0] - hz);
  for (std::size_t i = 1; i < data.frequencies.size(); ++i) {
    const double distance = std::fabs(data.frequencies[i] - hz);
    // Strictly less keeps the earlier sample on a tie: 1.5 GHz between 1 and 2 GHz picks index 0.
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  MarkerReading reading;
  reading.index = best;
  reading.hz = data.frequencies[best];
  for (int k = 0; k < kSparamCount; ++k) {
    if (data.ports == 1 && k != kS11) continue;
    const std::vector<Complex>& trace = data.sparams[static_cast<std::size_t>(k)];
    // A trace shorter than the frequency list is left out, not read past its end.
    if (best >= trace.size()) continue;
    TraceReading t;
    t.sparam = k;
    t.value = trace[best];
    t.db = Decibels(t.value);
    t.degrees = PhaseDegrees(t.value);
    if (IsReflection(k)) {
      t.impedance = ReflectionToImpedance(t.value, data.z0);
      t.vswr = StandingWaveRatio(t.value);
    }
    reading.traces.push_back(t);
  }
  return reading;
}

std::string FormatMarkerReading(const MarkerReading& reading) {
  std::string text = FormatFrequency(reading.hz) + ":";
  bool first = true;
  for (const TraceReading& t : reading.traces) {
    text += first ? " " : "; ";
    first = false;
    text += std::string(kSparamNames[static_cast<std::size_t>(t.sparam)]) + " " + Number(t.db, 2) + " dB, " +
            Number(t.degrees, 1) + "\u00b0";
    if (t.impedance) {
      // The sign is written before the j and the magnitude after it, so -1.73 gives " - j1.73".
      const double x = t.impedance->imag;
      text += ", " + Number(t.impedance->real, 2) + (std::signbit(x) ? " - j" : " + j") + Number(std::fabs(x), 2) +
              " \u03a9";
    }
    if (t.vswr) text += ", VSWR " + Number(*t.vswr, 2);
  }
  return text;
}

}  // namespace quorlin::plot
