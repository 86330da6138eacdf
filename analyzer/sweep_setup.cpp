#include "analyzer/sweep_setup.h"

#include <cmath>
#include <utility>

#include "base/number_text.h"

namespace quorlin {

namespace {

std::string Hz(double value) { return FormatFixed(value) + " Hz"; }

std::string RangeError(double start, double stop) {
  return "the sweep start (" + Hz(start) + ") must lie below its stop (" + Hz(stop) + ")";
}

}  // namespace

std::string SweepSetupError(const SweepSetup& setup) {
  if (setup.points && (*setup.points < kMinSweepPoints || *setup.points > kMaxPoints))
    return "the point count must lie in " + std::to_string(kMinSweepPoints) + " to " + std::to_string(kMaxPoints) +
           ", not " + std::to_string(*setup.points);
  for (const auto& [value, name] : {std::pair{setup.startHz, "start"}, std::pair{setup.stopHz, "stop"}}) {
    if (value && !(std::isfinite(*value) && *value >= 0))
      return std::string("the sweep ") + name + " must be a frequency of 0 Hz or more";
  }
  if (setup.startHz && setup.stopHz && !(*setup.startHz < *setup.stopHz))
    return RangeError(*setup.startHz, *setup.stopHz);
  return {};
}

int ApplySweepSetup(CNetworkAnalyzer& analyzer, const SweepSetup& setup, const MessageSink& sink) {
  const auto fail = [&](const std::string& text) {
    if (sink) sink(MessageKind::kFailure, text, analyzer.Cause());
    return 1;
  };
  double start = setup.startHz.value_or(0);
  double stop = setup.stopHz.value_or(0);
  if (setup.startHz.has_value() != setup.stopHz.has_value()) {
    if (analyzer.FreqRange(false, 0, 0) != 0) return 1;
    if (!setup.startHz) start = analyzer.startFrequency;
    if (!setup.stopHz) stop = analyzer.stopFrequency;
    if (!(start < stop)) return fail("sweep set-up refused: " + RangeError(start, stop));
  }
  if (setup.points && analyzer.Points(true, *setup.points) == 0) return fail("error in Points (write)");
  if (setup.startHz || setup.stopHz) return analyzer.FreqRange(true, start, stop);
  return 0;
}

}  // namespace quorlin
