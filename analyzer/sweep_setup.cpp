#include "analyzer/sweep_setup.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "base/number_text.h"

namespace quorlin {

namespace {

std::string Hz(double value) { return FormatFixed(value) + " Hz"; }

std::string RangeError(double start, double stop) {
  return "the sweep start (" + Hz(start) + ") must lie below its stop (" + Hz(stop) + ")";
}

// A setting goes out with seven digits ("%E"): a frequency that needs more
// would quietly become another one on the analyzer.
std::string UnsentDigitsError(const std::string& name, double hz) {
  const std::string sent = FormatExponent(hz);
  double back = 0;
  std::from_chars(sent.data(), sent.data() + sent.size(), back);
  // The tolerance only absorbs the rounding of a unit suffix's multiplication.
  if (std::fabs(back - hz) <= 1e-12 * std::fabs(hz)) return {};
  return name + " (" + Hz(hz) + ") would be sent as " + sent + ": a setting carries seven digits";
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
  for (const auto& [value, name] : {std::pair{setup.startHz, "the sweep start"}, std::pair{setup.stopHz, "the sweep stop"}}) {
    if (value)
      if (std::string error = UnsentDigitsError(name, *value); !error.empty()) return error;
  }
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
    // The end kept is sent back with the other: it must arrive as it was.
    const std::string kept =
        setup.startHz ? UnsentDigitsError("the analyzer's stop", stop) : UnsentDigitsError("the analyzer's start", start);
    if (!kept.empty()) return fail("sweep set-up refused: " + kept);
  }
  if (setup.points && analyzer.Points(true, *setup.points) == 0) return fail("error in Points (write)");
  if (setup.startHz || setup.stopHz) return analyzer.FreqRange(true, start, stop);
  return 0;
}

}  // namespace quorlin
