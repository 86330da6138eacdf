#pragma once
// The settings the simulated analyzer keeps, and the limits it holds them to
// (a command's value outside them is clamped; a learn string holding one is
// refused).

#include <array>

#include "analysis/sparams.h"
#include "simulator/data_array.h"

namespace quorlin::sim {

inline constexpr double kMinHz = 300e3;
inline constexpr double kMaxHz = 6e9;
inline constexpr double kLongestSweepS = 86400.0;
inline constexpr int kMaxAveragingFactor = 999;
inline constexpr int kMaxGroups = 999;  // "NUMG n;"
inline constexpr double kMinSmoothingAperture = 0.05;  // percent of span
inline constexpr double kMaxSmoothingAperture = 20.0;
inline constexpr double kMaxAttenuationDb = 70.0;    // in 10 dB steps
// The IF bandwidths it offers, in Hz; "IFBW n;" takes the narrowest at or above n.
inline constexpr std::array<double, 7> kIfBandwidths{10, 30, 100, 300, 1000, 3000, 6000};
inline constexpr double kDefaultIfBandwidth = 3000.0;

struct Settings {
  int points = 201;                 // one of kPointCounts (analysis/sparams.h)
  double startHz = 300e3;
  double stopHz = 3e9;
  double sweepTimeS = 0.0;          // as set; 0 = automatic (see SimulatedAnalyzer::SweepTime)
  double ifBandwidthHz = kDefaultIfBandwidth;
  double refPos = 5.0;
  double refVal = 0.0;
  int averagingFactor = 16;
  bool averaging = false;
  double smoothingAperture = 1.0;   // percent of span
  bool smoothing = false;
  std::array<double, 2> attenuationDb{0.0, 0.0};
  int channel = 1;
  SparamIndex sparam = kS11;
  OutputFormat format = OutputFormat::kForm4;
  std::array<double, 4> markersHz{0, 0, 0, 0};
  bool debugEcho = false;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The narrowest IF bandwidth offered at or above hz; the widest for anything wider.
double IfBandwidthAtLeast(double hz);
// The point count taken for n (rounded): the next one at or above it, the largest above them all.
int PointCountAtLeast(double n);

// True when every value is one the analyzer can hold.
bool WithinLimits(const Settings& s);

// The frequencies, point count and range the data and a calibration belong to.
struct Stimulus {
  double startHz = 0.0;
  double stopHz = 0.0;
  int points = 0;

  friend bool operator==(const Stimulus&, const Stimulus&) = default;
};

inline Stimulus StimulusOf(const Settings& s) { return {s.startHz, s.stopHz, s.points}; }

}  // namespace quorlin::sim
