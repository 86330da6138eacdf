#include "analyzer/sweep_setup.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "analyzer/segment_plan.h"
#include "base/number_text.h"

namespace quorlin {

namespace {

std::string Hz(double value) { return FormatFixed(value) + " Hz"; }

std::string RangeError(double start, double stop) {
  return "the sweep start (" + Hz(start) + ") must lie below its stop (" + Hz(stop) + ")";
}

Result<void> SentAsItIs(const std::string& name, double hz) {
  if (SurvivesSetting(hz)) return Ok();
  return Failure{name + " (" + Hz(hz) + ") would be sent as " + FormatExponent(hz) +
                 ": a setting carries seven digits"};
}

std::string PointCountList() {
  std::string list;
  for (std::size_t i = 0; i < kPointCounts.size(); ++i)
    list += (i == 0 ? "" : i + 1 == kPointCounts.size() ? " or " : ", ") + std::to_string(kPointCounts[i]);
  return list;
}

}  // namespace

bool SurvivesSetting(double hz) {
  const std::string sent = FormatExponent(hz);
  double back = 0;
  std::from_chars(sent.data(), sent.data() + sent.size(), back);
  // The tolerance only absorbs the rounding of a unit suffix's multiplication.
  return std::fabs(back - hz) <= 1e-12 * std::fabs(hz);
}

Result<void> CheckSweepSetup(const SweepSetup& setup) {
  if (setup.points && !setup.compound() && !IsPointCount(*setup.points))
    return Failure{"the analyzer sweeps " + PointCountList() + " points, not " + std::to_string(*setup.points)};
  if (setup.compound() && *setup.points > kMaxCompoundPoints)
    return Failure{"a sweep in segments holds at most " + std::to_string(kMaxCompoundPoints) + " points, not " +
                   std::to_string(*setup.points)};
  if (setup.compound() && !(setup.startHz && setup.stopHz))
    return Failure{"more than " + std::to_string(kMaxPoints) + " points are swept in segments, which need both "
                   "the start and the stop"};
  for (const auto& [value, name] : {std::pair{setup.startHz, "start"}, std::pair{setup.stopHz, "stop"}}) {
    if (value && !(std::isfinite(*value) && *value >= 0))
      return Failure{std::string("the sweep ") + name + " must be a frequency of 0 Hz or more"};
  }
  if (setup.startHz && setup.stopHz && !(*setup.startHz < *setup.stopHz))
    return Failure{RangeError(*setup.startHz, *setup.stopHz)};
  for (const auto& [value, name] : {std::pair{setup.startHz, "the sweep start"}, std::pair{setup.stopHz, "the sweep stop"}}) {
    if (value)
      if (Result<void> sent = SentAsItIs(name, *value); !sent) return sent;
  }
  if (setup.ifBandwidthHz && !(*setup.ifBandwidthHz >= kMinIfBandwidthHz && *setup.ifBandwidthHz <= kMaxIfBandwidthHz))
    return Failure{"the IF bandwidth must lie in " + FormatFixed(kMinIfBandwidthHz, 0) + " to " +
                   FormatFixed(kMaxIfBandwidthHz, 0) + " Hz, not " + Hz(*setup.ifBandwidthHz)};
  if (setup.averagingFactor && (*setup.averagingFactor < 1 || *setup.averagingFactor > kMaxAveragingFactor))
    return Failure{"the averaging factor must lie in 1 to " + std::to_string(kMaxAveragingFactor) + ", not " +
                   std::to_string(*setup.averagingFactor)};
  // The family's largest count: an analyzer that sweeps fewer is planned again once its answer is read.
  if (setup.compound())
    if (const Result<SegmentPlan> plan = PlanSegments(*setup.startHz, *setup.stopHz, *setup.points, kMaxPoints);
        !plan)
      return plan.failure();
  return Ok();
}

Result<void> ApplySweepSetup(CNetworkAnalyzer& analyzer, const SweepSetup& setup, const MessageSink& sink) {
  const auto tell = [&](Failure failure) {
    if (sink) sink(MessageKind::kFailure, failure.text, failure.cause);
    return Result<void>(std::move(failure));
  };
  double start = setup.startHz.value_or(0);
  double stop = setup.stopHz.value_or(0);
  if (setup.startHz.has_value() != setup.stopHz.has_value()) {
    if (Result<void> read = analyzer.ReadFreqRange(); !read) return read;
    if (!setup.startHz) start = analyzer.startFrequency;
    if (!setup.stopHz) stop = analyzer.stopFrequency;
    if (!(start < stop)) return tell(Failure{"sweep set-up refused: " + RangeError(start, stop)});
    // The end kept is sent back with the other: it must arrive as it was.
    const Result<void> kept =
        setup.startHz ? SentAsItIs("the analyzer's stop", stop) : SentAsItIs("the analyzer's start", start);
    if (!kept) return tell(Failure{"sweep set-up refused: " + kept.failure().text});
  }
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
