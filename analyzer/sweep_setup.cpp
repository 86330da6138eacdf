/*
 * Checks a requested sweep on its own values, then sends it through the driver. CheckSweepSetup
 * looks only at what was given and returns the first fault it meets; ApplySweepSetup does not call
 * it, so the caller must run it first. What depends on the range the analyzer holds, a start or
 * stop given alone, is tested in ApplySweepSetup before a setting goes out. Both share SentAsItIs
 * and RangeError, so a refusal reads alike from either.
 */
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
Result<void> SentAsItIs(const std::string& name, double hz) {
  // Formats the value and parses it back: 1234567890 Hz goes out as 1.234568E+09 and returns as
  // 1234568000, 110 Hz off, so it is refused; 1.5 GHz returns unchanged. With <= in the test
  // below, 0 Hz passes as well.
  const std::string sent = FormatExponent(hz);
  double back = 0;
  std::from_chars(sent.data(), sent.data() + sent.size(), back);
  // The tolerance only absorbs the rounding of a unit suffix's multiplication.
  if (std::fabs(back - hz) <= 1e-12 * std::fabs(hz)) return Ok();
  return Failure{name + " (" + Hz(hz) + ") would be sent as " + sent + ": a setting carries seven digits"};
}

}  // namespace

Result<void> CheckSweepSetup(const SweepSetup& setup) {
  if (setup.points && (*setup.points < kMinSweepPoints || *setup.points > kMaxPoints))
    return Failure{"the point count must lie in " + std::to_string(kMinSweepPoints) + " to " +
                   std::to_string(kMaxPoints) + ", not " + std::to_string(*setup.points)};
  for (const auto& [value, name] : {std::pair{setup.startHz, "start"}, std::pair{setup.stopHz, "stop"}}) {
    // Positive infinity passes the >= 0 test, so finiteness is tested apart; the later range
    // checks then see finite numbers only.
    if (value && !(std::isfinite(*value) && *value >= 0))
      return Failure{std::string("the sweep ") + name + " must be a frequency of 0 Hz or more"};
  }
  if (setup.startHz && setup.stopHz && !(*setup.startHz < *setup.stopHz))
    return Failure{RangeError(*setup.startHz, *setup.stopHz)};
  for (const auto& [value, name] : {std::pair{setup.startHz, "the sweep start"}, std::pair{setup.stopHz, "the sweep stop"}}) {
    if (value)
      if (Result<void> sent = SentAsItIs(name, *value); !sent) return sent;
  }
  // Negated as a whole so that NaN, which fails both comparisons, is refused too.
  if (setup.ifBandwidthHz && !(*setup.ifBandwidthHz >= kMinIfBandwidthHz && *setup.ifBandwidthHz <= kMaxIfBandwidthHz))
    return Failure{"the IF bandwidth must lie in " + FormatFixed(kMinIfBandwidthHz, 0) + " to " +
                   FormatFixed(kMaxIfBandwidthHz, 0) + " Hz, not " + Hz(*setup.ifBandwidthHz)};
  if (setup.averagingFactor && (*setup.averagingFactor < 1 || *setup.averagingFactor > kMaxAveragingFactor))
    return Failure{"the averaging factor must lie in 1 to " + std::to_string(kMaxAveragingFactor) + ", not " +
                   std::to_string(*setup.averagingFactor)};
  return Ok();
}

Result<void> ApplySweepSetup(CNetworkAnalyzer& analyzer, const SweepSetup& setup, const MessageSink& sink) {
  const auto tell = [&](Failure failure) {
    if (sink) sink(MessageKind::kFailure, failure.text, failure.cause);
    return Result<void>(std::move(failure));
  };
  // The zeros are never sent: with one end given the other is read below, and with neither the
  // range is skipped.
  double start = setup.startHz.value_or(0);
  double stop = setup.stopHz.value_or(0);
  if (setup.startHz.has_value() != setup.stopHz.has_value()) {
    if (Result<void> read = analyzer.ReadFreqRange(); !read) return read;
    if (!setup.startHz) start = analyzer.startFrequency;
    if (!setup.stopHz) stop = analyzer.stopFrequency;
    // A start of 2 GHz against a held stop of 1 GHz ends here, with the point count not yet sent.
    if (!(start < stop)) return tell(Failure{"sweep set-up refused: " + RangeError(start, stop)});
    // The end kept is sent back with the other: it must arrive as it was.
    const Result<void> kept =
        setup.startHz ? SentAsItIs("the analyzer's stop", stop) : SentAsItIs("the analyzer's start", start);
    if (!kept) return tell(Failure{"sweep set-up refused: " + kept.failure().text});
  }
  // From here on a failure returns at once and leaves the settings already sent in place.
  if (setup.points)
    if (Result<void> set = analyzer.SetPoints(*setup.points); !set) return tell(set.failure());
  if (setup.startHz || setup.stopHz)
    if (Result<void> set = analyzer.SetFreqRange(start, stop); !set) return set;
  if (setup.ifBandwidthHz)
    if (Result<void> set = analyzer.SetIfBandwidth(*setup.ifBandwidthHz); !set) return set;
  if (setup.averagingFactor) return analyzer.SwitchAveragingOn(*setup.averagingFactor);
  return Ok();
}

}  // namespace quorlin
