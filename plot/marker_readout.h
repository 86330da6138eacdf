#pragma once
// What the mouse marker reads off a measurement: the sample nearest a
// frequency, each trace's level and phase there, and for the reflections
// (S11, S22) the impedance R + jX and the VSWR. Free of any drawing library.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/complex.h"
#include "analysis/two_port.h"

namespace quorlin::plot {

struct TraceReading {
  int sparam = 0;  // SparamIndex
  Complex value;
  double db = 0;
  double degrees = 0;
  // S11 and S22 only: the impedance in ohms against the network's z0, and the VSWR.
  std::optional<Complex> impedance;
  std::optional<double> vswr;
};

struct MarkerReading {
  std::size_t index = 0;  // the sample
  double hz = 0;          // its frequency
  std::vector<TraceReading> traces;  // the traces holding that sample, S11 to S22
};

// The sample whose frequency lies nearest hz (the lower on a tie); nullopt
// when the network has no points or hz is NaN.
std::optional<MarkerReading> ReadMarker(const TwoPort& data, double hz);

// One line: "1 GHz: S11 -25.31 dB, -12.3°, 48.21 + j1.73 Ω, VSWR 1.11; S21 19.98 dB, 45.0°".
std::string FormatMarkerReading(const MarkerReading& reading);

}  // namespace quorlin::plot
