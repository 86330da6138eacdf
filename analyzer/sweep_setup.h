#pragma once
// The sweep a measurement asks for before it reads: point count, frequency
// range, IF bandwidth and averaging, sent through the driver's own
// operations. They stay on the analyzer afterwards.

#include <optional>
#include <string>

#include "analyzer/network_analyzer.h"

namespace quorlin {

// The fewest points the analyzer sweeps.
inline constexpr int kMinSweepPoints = 3;
// The IF bandwidths this family offers lie in 10 Hz to 6 kHz; the
// analyzer takes its step at or above the value (read back afterwards).
inline constexpr double kMinIfBandwidthHz = 10;
inline constexpr double kMaxIfBandwidthHz = 6000;
inline constexpr int kMaxAveragingFactor = 999;

struct SweepSetup {
  std::optional<int> points;
  std::optional<double> startHz;
  std::optional<double> stopHz;
  std::optional<double> ifBandwidthHz;  // "IFBW", read back
  std::optional<int> averagingFactor;   // "AVERFACT n" and "AVERON;": averaging on with factor n
  bool empty() const { return !points && !startHz && !stopHz && !ifBandwidthHz && !averagingFactor; }
};

// Whether the analyzer would take the setup, the reason as the failure's
// text when not: points outside 3 to kMaxPoints, a start or stop that is
// negative or not finite, a start not below the stop, a frequency the
// seven digits of a setting would change, an IF bandwidth outside 10 to
// 6000 Hz or an averaging factor outside 1 to 999.
Result<void> CheckSweepSetup(const SweepSetup& setup);

// Sends a setup that CheckSweepSetup passed: the point count first, so that
// the range's own read-back sees the new count, then the range, the IF
// bandwidth (read back) and the averaging. A start or
// stop given alone is paired with the other end as the analyzer holds it,
// read first; a pair that does not increase, or a kept end that the seven
// digits of a setting would change, is refused then, before any
// setting is sent. A failure has been told (on sink, or by the driver).
Result<void> ApplySweepSetup(CNetworkAnalyzer& analyzer, const SweepSetup& setup, const MessageSink& sink);

}  // namespace quorlin
