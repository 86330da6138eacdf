/*
 * Measures more points than the analyzer takes in one sweep by setting, sweeping and reading one
 * segment after another and copying each into a TwoPort sized for the whole grid. The analyzer's
 * own stimulus is read first and checked to survive being sent back; then its largest point count
 * is asked for, which may replace the plan with one of more segments. Once the job is planned,
 * endings pass through nested lambdas: fail puts the stimulus back and calls endWith, which stores
 * the failure and calls handBack, which returns the analyzer to local and lets a stop override the
 * outcome.
 */
#include "app/compound_sweep.h"

#include <algorithm>
#include <cmath>

#include "analyzer/segment_plan.h"
#include "app/measurement_steps.h"
#include "base/number_text.h"

namespace quorlin {

namespace {

// Whole hertz print without decimals, others with six: 300000 gives "300000 Hz", 1234.5 gives
// "1234.500000 Hz".
std::string Hz(double hz) { return FormatFixed(hz, hz == std::floor(hz) ? 0 : 6) + " Hz"; }

std::string Stimulus(double startHz, double stopHz, int points) {
  return Hz(startHz) + " to " + Hz(stopHz) + ", " + std::to_string(points) + " points";
}

// A reply carries more digits than a setting: read back as sent within the setting's rounding.
bool Same(double read, double sent) { return std::fabs(read - sent) <= 1e-12 * std::fabs(sent); }

// Returns the failure it has just told, so a caller can report it and return it in one expression.
Result<void> Tell(const MessageSink& sink, Failure failure) {
  if (sink) sink(MessageKind::kFailure, failure.text, failure.cause);
  return failure;
}

// The segment's points, start and stop, read back as they were sent: a
// segment the analyzer holds otherwise would file its data under frequencies
// it never measured.
Result<void> SetSegment(CNetworkAnalyzer& analyzer, const SweepSegment& segment, const std::string& name,
                        const MessageSink& sink) {
  if (const Result<void> set = analyzer.SetPoints(segment.points); !set) return Tell(sink, set.failure());
  if (const Result<void> set = analyzer.SetFreqRange(segment.startHz, segment.stopHz); !set) return set;
  if (const Result<void> read = analyzer.ReadFreqRange(); !read) return read;
  // Start and stop are compared with the relative tolerance of Same, at 3 GHz about 0.003 Hz, and
  // the point count exactly.
  if (!Same(analyzer.startFrequency, segment.startHz) || !Same(analyzer.stopFrequency, segment.stopHz) ||
      analyzer.numPoints != segment.points)
    return Tell(sink, Failure{"error in " + name, "the analyzer holds " +
                                                      Stimulus(analyzer.startFrequency, analyzer.stopFrequency,
                                                               analyzer.numPoints) +
                                                      ", not the " +
                                                      Stimulus(segment.startHz, segment.stopHz, segment.points) +
                                                      " sent"});
  return Ok();
}

// The plan for the analyzer's own most: segments of the largest count it sweeps up to it.
Result<SegmentPlan> PlanForMost(const SegmentPlan& planned, int most) {
  const int usable = std::min(most, kMaxPoints);
  // Searched from the back, so the first count that fits is the largest one only while
  // kPointCounts is in ascending order.
  const auto largest = std::find_if(kPointCounts.rbegin(), kPointCounts.rend(), [usable](int n) { return n <= usable; });
  if (largest == kPointCounts.rend())
    return Failure{"error in Points (most)", "the analyzer sweeps at most " + std::to_string(most) + " points"};
  // The analyzer can sweep the segments as already planned, so the plan stands and no steps are
  // added.
  if (*largest >= planned.maxPoints) return planned;
  Result<SegmentPlan> again = PlanSegments(planned.startHz, planned.stopHz, planned.points, *largest);
  if (!again) return Failure{"sweep in segments refused", "the analyzer sweeps at most " + std::to_string(most) +
                                                              " points: " + again.failure().text};
  return again;
}

}  // namespace

Result<TwoPort> MeasureInSegments(CNetworkAnalyzer& analyzer, int address, const MeasurePlan& plan,
                                  const MessageSink& told, Job* job) {
  // After a stop every bus call fails: those failures are the stop's, as the driver's are.
  const MessageSink sink = [&told, job](MessageKind kind, const std::string& text, const std::string& cause) {
    if (!Stopped(job) && told) told(kind, text, cause);
  };
  const SweepSetup& sweep = plan.sweep;
  Result<SegmentPlan> segments = PlanSegments(sweep.startHz.value_or(0), sweep.stopHz.value_or(0),
                                              sweep.points.value_or(0), kMaxPoints);
  if (!segments) return Tell(sink, segments.failure()).failure();
  Plan(job, SegmentedMeasureSteps(static_cast<int>(segments->segments.size())));

  // Starts as the stop's failure, so an ending before anything else is stored reports "stopped".
  Result<TwoPort> outcome = StoppedFailure();
  const auto handBack = [&]() -> Result<TwoPort> {
    Always(job, kToLocalStep);
    analyzer.GoToLocal();
    // Asked after the go-to-local, so a stop wins over a stored failure and even over a finished
    // measurement.
    if (Stopped(job)) return StoppedFailure();
    return outcome;
  };
  const auto endWith = [&](Failure failure) {
    outcome = std::move(failure);
    return handBack();
  };
  if (!Next(job, OpeningStep(address))) return handBack();
  if (const Result<void> opened = analyzer.Open(address); !opened) return endWith(opened.failure());
  if (!Next(job, kReadingConfigurationStep)) return handBack();
  if (const Result<void> selected = analyzer.SelectChannel(plan.channel); !selected)
    return endWith(selected.failure());
  const Result<ConfigReadout> own = ReadoutShown(analyzer, plan.report, sink);
  if (!own) return endWith(own.failure());
  // What is put back must arrive as it was: known before anything is changed.
  for (const auto& [hz, name] : {std::pair{own->startHz, "start"}, std::pair{own->stopHz, "stop"}})
    if (!SurvivesSetting(hz))
      return endWith(Tell(sink, Failure{"sweep in segments refused",
                                        std::string("the analyzer's own ") + name + " (" + Hz(hz) +
                                            ") could not be put back: a setting carries seven digits"})
                         .failure());

  const auto putBack = [&] {
    // A stop leaves the bus taking nothing more: the segment's stimulus stays.
    if (Stopped(job)) return;
    // Points, start and stop belong together: held until the lambda returns, a stop that comes
    // meanwhile cannot leave the analyzer with only some of them put back.
    const gpib::StopHold hold = HoldStop(job);
    Always(job, "putting back the analyzer's " + Stimulus(own->startHz, own->stopHz, own->points));
    if (const Result<void> set = analyzer.SetPoints(own->points); !set) (void)Tell(sink, set.failure());
    (void)analyzer.SetFreqRange(own->startHz, own->stopHz);
  };
  // The stimulus goes back before endWith, because handBack then gives up remote control.
  const auto fail = [&](Failure failure) {
    putBack();
    return endWith(std::move(failure));
  };

  // The most it sweeps, from its answer to more: an analyzer that sweeps fewer gets more segments.
  const Result<int> most = analyzer.ReadMostPoints(segments->points);
  // Asking for the most sends a point count, so from here on failures go through fail. The earlier
  // ones use endWith, as no stimulus had been sent yet.
  if (!most) return fail(Tell(sink, most.failure()).failure());
  // Kept before segments is replaced, as the step difference below needs the old number.
  const std::size_t planned = segments->segments.size();
  segments = PlanForMost(*segments, *most);
  if (!segments) return fail(Tell(sink, segments.failure()).failure());
  // Only the difference is added, since the first plan is already counted: going from 3 segments
  // to 5 adds (1 + 4) * 2 = 10 steps.
  AddSteps(job, SegmentedMeasureSteps(static_cast<int>(segments->segments.size())) -
                    SegmentedMeasureSteps(static_cast<int>(planned)));
  // Carries just the IF bandwidth and averaging factor. The start, stop and points of the whole
  // sweep are left out, because each segment sets its own.
  SweepSetup rest;
  rest.ifBandwidthHz = sweep.ifBandwidthHz;
  rest.averagingFactor = sweep.averagingFactor;
  if (const Result<void> set = ApplySweepSetup(analyzer, rest, sink); !set) return fail(set.failure());

  const SegmentPlan& grid = *segments;
  TwoPort measurement;
  // Sized for the whole grid up front, because each segment is copied to its own offset rather
  // than appended.
  measurement.frequencies.resize(static_cast<std::size_t>(grid.points));
  for (int i = 0; i < grid.points; ++i) measurement.frequencies[static_cast<std::size_t>(i)] = grid.Frequency(i);
  for (auto& trace : measurement.sparams) trace.resize(measurement.frequencies.size());
  const int count = static_cast<int>(grid.segments.size());
  double sweepTimeS = 0;
  // A stop seen by Next breaks the loop without setting read, which then still holds the stop's
  // failure or the previous segment's success; the check after the loop handles both.
  Result<TraceSweeps> read = StoppedFailure();
  for (int k = 0; k < count; ++k) {
    const SweepSegment& segment = grid.segments[static_cast<std::size_t>(k)];
    InSegment(job, k + 1, count);
    if (!Next(job, "setting " + Stimulus(segment.startHz, segment.stopHz, segment.points))) break;
    const Result<void> set = SetSegment(analyzer, segment, "segment " + OfCount(k + 1, count), sink);
    if (!set) {
      read = set.failure();
      break;
    }
    // The waits for this segment's sweeps, and the file's sweep time.
    const Result<double> sweepTime = analyzer.ReadSweepTime();
    if (!sweepTime) {
      read = sweepTime.failure();
      break;
    }
    sweepTimeS += *sweepTime;
    read = ReadFourAnnounced(analyzer, plan.channel, plan.format, job);
    if (!read || Stopped(job)) break;
    // A segment that shares its first point skips it, in the source and in the target alike. With
    // 201 points and first = 200, the copy fills indexes 201 to 400 and leaves 200 as it was.
    const int skip = segment.sharesFirst ? 1 : 0;
    for (int s = 0; s < kSparamCount; ++s)
      std::copy(analyzer.sparams[s] + skip, analyzer.sparams[s] + segment.points,
                measurement.sparams[static_cast<std::size_t>(s)].begin() + segment.first + skip);
  }
  // Clears the place, so the steps that put the stimulus back and go to local are not announced as
  // part of the last segment.
  InSegment(job, 0, 0);
  if (!read || Stopped(job)) return fail(read ? StoppedFailure() : read.failure());

  measurement.z0 = analyzer.z0;
  measurement.readout = analyzer.HeldReadout();
  // The analyzer last swept one segment, so the stimulus and sweep time of its readout are
  // replaced by those of the whole grid.
  ConfigReadout& r = measurement.readout;
  r.points = grid.points;
  r.startHz = grid.startHz;
  r.stopHz = grid.stopHz;
  r.spanHz = grid.stopHz - grid.startHz;
  r.sweepTimeS = sweepTimeS;
  r.averagingOn = read->averaging;
  measurement.channel = plan.channel;
  measurement.address = address;
  if (plan.readSwitchStates)
    KeepState(analyzer.ReadSmoothingState(), r.smoothingOn, r.smoothingOnFailure);
  // After the last query and before the go-to-local. A stop during it takes effect once the hold
  // ends, and handBack then returns "stopped" instead of the measurement.
  putBack();
  outcome = std::move(measurement);
  return handBack();
}

}  // namespace quorlin
