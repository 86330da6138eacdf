#pragma once
// How long a reply that comes only after sweeps may take: the OUTPDATA read
// after "wait;", the "1" of "OPC?;NUMG n;". The bus timeout covers the
// reply itself; the sweeps asked for come on top of it.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "analysis/sparams.h"

namespace quorlin {

// One wait for sweeps, as the driver tells it before the call and a front
// end counts it down.
struct SweepWait {
  SparamIndex sparam = kS11;
  int sweeps = 1;         // the averaging factor, or 1
  bool averaging = false;
  double sweepTimeS = 0;  // each, as the readout read it
  std::chrono::microseconds expected{0};       // sweeps x sweep time
  std::optional<std::chrono::microseconds> allowed;  // what the bus waits at most; nullopt: no limit
};
// Told with the wait as the call begins, and with null once it has returned.
using SweepWaitSink = std::function<void(const SweepWait* wait)>;

// The margin on the sweeps' own time: a tenth of it, for the retrace and
// band switching between sweeps that the reported sweep time leaves out,
// and 2 s for what the analyzer does after the last sweep (the average,
// the display) before it answers.
std::chrono::microseconds SweepMargin(std::chrono::microseconds sweeps);

// The timeout a reply after these sweeps needs, in whole seconds: normal
// plus the sweeps and their margin. nullopt keeps normal: without a limit,
// or when the sweeps and their margin take at most half of it, so that the
// reply keeps the other half as it always had (the traffic of ordinary
// sweeps stays as it was).
std::optional<std::chrono::microseconds> TimeoutForSweeps(std::optional<std::chrono::microseconds> normal,
                                                          std::chrono::microseconds sweeps);

// "1 sweep of 90 s", "16 sweeps of 2.5 s".
std::string SweepsText(int sweeps, double sweepTimeS);

}  // namespace quorlin
