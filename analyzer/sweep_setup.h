#pragma once
// The sweep a measurement asks for before it reads: point count and
// frequency range, sent through the driver's own Points and FreqRange.

#include <optional>
#include <string>

#include "analyzer/network_analyzer.h"

namespace quorlin {

// The fewest points the analyzer sweeps.
inline constexpr int kMinSweepPoints = 3;

struct SweepSetup {
  std::optional<int> points;
  std::optional<double> startHz;
  std::optional<double> stopHz;
  bool empty() const { return !points && !startHz && !stopHz; }
};

// Whether the analyzer would take the setup, the reason as the failure's
// text when not: points outside 3 to kMaxPoints, a start or stop that is
// negative or not finite, a start not below the stop, or a frequency the
// seven digits of a setting would change.
Result<void> CheckSweepSetup(const SweepSetup& setup);

// Sends a setup that CheckSweepSetup passed: the point count first, so that
// the range's own read-back sees the new count, then the range. A start or
// stop given alone is paired with the other end as the analyzer holds it,
// read first; a pair that does not increase, or a kept end that the seven
// digits of a setting would change, is refused then, before any
// setting is sent. A failure has been told (on sink, or by the driver).
Result<void> ApplySweepSetup(CNetworkAnalyzer& analyzer, const SweepSetup& setup, const MessageSink& sink);

}  // namespace quorlin
