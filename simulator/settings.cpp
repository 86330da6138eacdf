/*
 * Rounds a requested IF bandwidth to one the analyzer offers, and checks a set of settings against
 * the limits in the header without changing it.
 */
#include "simulator/settings.h"

#include <algorithm>
#include <cmath>

namespace quorlin::sim {

namespace {

bool Within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

}  // namespace

// The search needs kIfBandwidths in ascending order: 500 gives 1000, 300 gives 300 itself, and
// 7000 runs past the end and gives 6000.
double IfBandwidthAtLeast(double hz) {
  const auto* found = std::lower_bound(kIfBandwidths.begin(), kIfBandwidths.end(), hz);
  return found == kIfBandwidths.end() ? kIfBandwidths.back() : *found;
}

bool WithinLimits(const Settings& s) {
  // Only whole 10 dB steps pass: 20 leaves no remainder, 25 leaves 5 and fails the whole check.
  const bool attenuators = std::all_of(s.attenuationDb.begin(), s.attenuationDb.end(), [](double a) {
    return Within(a, 0.0, kMaxAttenuationDb) && std::fmod(a, 10.0) == 0.0;
  });
  const bool markers = std::all_of(s.markersHz.begin(), s.markersHz.end(), [](double m) { return std::isfinite(m); });
  return s.points >= kMinPoints && s.points <= kMaxPoints && Within(s.startHz, kMinHz, kMaxHz) &&
         Within(s.stopHz, kMinHz, kMaxHz) && s.startHz <= s.stopHz && Within(s.sweepTimeS, 0.0, kLongestSweepS) &&
         std::find(kIfBandwidths.begin(), kIfBandwidths.end(), s.ifBandwidthHz) != kIfBandwidths.end() &&
         Within(s.refPos, 0.0, 10.0) && Within(s.refVal, -500.0, 500.0) && s.averagingFactor >= 1 &&
         s.averagingFactor <= kMaxAveragingFactor &&
         Within(s.smoothingAperture, kMinSmoothingAperture, kMaxSmoothingAperture) && attenuators &&
         (s.channel == 1 || s.channel == 2) && s.sparam >= kS11 && s.sparam <= kS22 && markers;
}

}  // namespace quorlin::sim
