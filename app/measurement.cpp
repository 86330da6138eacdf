/*
 * Runs the command sequences on one analyzer: the four-parameter measurement, the settings
 * readout, the peak sweeps and a few short set-up commands. Each plans its steps with the job and
 * starts a step only when Next allows it, so a stop skips what is left. The measuring and reading
 * sequences finish with a go-to-local whether or not they succeeded, while opening, presetting and
 * switching averaging on do so only after a stop and otherwise leave the analyzer as it is. The
 * opening, readout and countdown helpers also serve the live and segmented sweeps.
 */
#include "app/measurement.h"

#include <chrono>
#include <functional>

#include "analyzer/config_report.h"
#include "analyzer/segment_plan.h"
#include "app/compound_sweep.h"
#include "app/measurement_steps.h"
#include "base/number_text.h"

namespace quorlin {

namespace {

// A sequence that leaves the analyzer in remote still hands it back when stopped.
void HandBackIfStopped(CNetworkAnalyzer& analyzer, Job* job) {
  if (!Stopped(job)) return;
  Always(job, kToLocalStep);
  analyzer.GoToLocal();
}

const Failure kNotWhole = NotWholeFailure();
const Failure kStopped = StoppedFailure();

}  // namespace

std::string OpeningStep(int address) { return "opening address " + std::to_string(address); }
Failure StoppedFailure() { return Failure{"stopped"}; }
Failure NotWholeFailure() { return Failure{"the measurement is not whole"}; }

Result<ConfigReadout> OpenAndRead(CNetworkAnalyzer& analyzer, int address, int channel, const SweepSetup& sweep,
                                  ShowReport report, const MessageSink& sink, Job* job) {
  if (!Next(job, OpeningStep(address))) return kStopped;
  if (const Result<void> opened = analyzer.Open(address); !opened) return opened.failure();
  if (!Next(job, kReadingConfigurationStep)) return kStopped;
  // The readout's grid, and a sweep set up here, are the active channel's:
  // that channel is selected first. Channel 1 without a set-up keeps the
  // dialog's sequence, which selects it with the traces.
  if (channel != 1 || !sweep.empty())
    if (const Result<void> selected = analyzer.SelectChannel(channel); !selected) return selected.failure();
  // Sent before the readout, so that the readout describes the sweep as set up here and not the
  // one before it.
  if (!sweep.empty())
    if (const Result<void> set = ApplySweepSetup(analyzer, sweep, sink); !set) return set.failure();
  return ReadoutShown(analyzer, report, sink);
}

Result<ConfigReadout> ReadoutShown(CNetworkAnalyzer& analyzer, ShowReport report, const MessageSink& sink) {
  Result<ConfigReadout> readout = analyzer.ReadConfig();
  // Only a successful readout is reported; a failed one is just returned.
  if (readout && report == ShowReport::kYes && sink) sink(MessageKind::kReport, FormatConfigReport(*readout));
  return readout;
}

// Sets exactly one of the two outputs, the state or the reason it could not be read, and leaves
// the other untouched.
void KeepState(const Result<bool>& read, std::optional<bool>& on, std::optional<Failure>& failure) {
  if (read)
    on = *read;
  else
    failure = read.failure();
}

namespace {

void ReadSwitchStates(CNetworkAnalyzer& analyzer, ConfigReadout& readout) {
  KeepState(analyzer.ReadAveragingState(), readout.averagingOn, readout.averagingOnFailure);
  KeepState(analyzer.ReadSmoothingState(), readout.smoothingOn, readout.smoothingOnFailure);
}

}  // namespace

// Sweeps shorter than this end before a countdown would show anything.
constexpr auto kCountdownFrom = std::chrono::seconds(2);

// Turns the driver's wait notices into the job's countdown. A null notice marks the end of a wait;
// any other describes the sweeps about to be waited for.
SweepWaitSink CountDownSweeps(Job* job, std::function<std::string(SparamIndex)> of) {
  return [job, of = std::move(of)](const SweepWait* wait) {
    if (!job) return;
    if (!wait) {
      job->EndWait();
      return;
    }
    // No countdown is begun here, yet the null notice may still follow: EndWait without a
    // BeginWait merely clears an empty text.
    if (wait->expected < kCountdownFrom) return;
    // Both parts are built now and copied into the text function, because the ticker's thread
    // calls it later, when the notice may be gone. A live sweep reads "S21: sweeping, about 5 s
    // left (sweep 3)", and once the time is up "S21: sweeping, longer than expected (sweep 3)".
    const std::string what = std::string(kSparamNames[static_cast<std::size_t>(wait->sparam)]) + ": " +
                             (wait->averaging ? "averaging " + std::to_string(wait->sweeps) + " sweeps" : "sweeping");
    const std::string place = " (" + of(wait->sparam) + ")";
    job->BeginWait(
        [what, place](long long left) {
          return what + (left > 0 ? ", about " + std::to_string(left) + " s left" : ", longer than expected") + place;
        },
        wait->expected);
  };
}

Result<TraceSweeps> ReadFourAnnounced(CNetworkAnalyzer& analyzer, int channel, TraceFormat format, Job* job) {
  // The index counts from 0 and the text from 1, so index 0 gives "1 of 4".
  const auto of = [](SparamIndex index) { return OfCount(index + 1, kSparamCount); };
  return analyzer.ReadAllFourSparams(
      channel, format,
      [job, of](SparamIndex index) {
        const std::string name(kSparamNames[static_cast<std::size_t>(index)]);
        return Next(job, "reading " + name + " (" + of(index) + ")");
      },
      CountDownSweeps(job, of));
}

// Counts the steps from the plan for kMaxPoints, without asking the analyzer: 3 segments give 4 +
// 5 * 3 = 19. An analyzer that sweeps fewer points at once adds steps when the measurement runs. A
// range that cannot be planned falls back to the plain count.
int MeasureSteps(const SweepSetup& sweep) {
  if (!sweep.compound()) return kMeasureSteps;
  // Dereferences points, so compound() may be true only when a point count is set.
  const Result<SegmentPlan> plan =
      PlanSegments(sweep.startHz.value_or(0), sweep.stopHz.value_or(0), *sweep.points, kMaxPoints);
  return plan ? SegmentedMeasureSteps(static_cast<int>(plan->segments.size())) : kMeasureSteps;
}

Result<TwoPort> MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, const MeasurePlan& plan,
                                      const MessageSink& sink, Job* job) {
  if (plan.sweep.compound()) return MeasureInSegments(analyzer, address, plan, sink, job);
  Plan(job, kMeasureSteps);
  const Result<ConfigReadout> readout =
      OpenAndRead(analyzer, address, plan.channel, plan.sweep, plan.report, sink, job);
  // Stays the stop's failure when the readout failed or a stop came, and so keeps whole false
  // below.
  Result<TraceSweeps> read = kStopped;
  if (readout && !Stopped(job)) read = ReadFourAnnounced(analyzer, plan.channel, plan.format, job);
  // A stop counts against the measurement even when all four reads came back.
  const bool whole = readout && read && !Stopped(job);
  TwoPort measurement;
  if (whole) {
    measurement = analyzer.Measurement();
    // The readout taken before the sweeps goes in, and the averaging state found with the traces
    // is then added to it.
    measurement.readout = *readout;
    measurement.readout.averagingOn = read->averaging;
    measurement.channel = plan.channel;
    measurement.address = address;
    // The averaging state came with the traces; smoothing only matters for a
    // file, and only a whole measurement makes one.
    if (plan.readSwitchStates)
      KeepState(analyzer.ReadSmoothingState(), measurement.readout.smoothingOn, measurement.readout.smoothingOnFailure);
  }
  Always(job, kToLocalStep);
  analyzer.GoToLocal();
  // Asked again after the go-to-local: a stop that came since whole was worked out still discards
  // the measurement, and a stop is named before "not whole".
  if (Stopped(job)) return kStopped;
  if (!whole) return kNotWhole;
  return measurement;
}

Result<ConfigReadout> ReadSettings(CNetworkAnalyzer& analyzer, int address, ShowReport report,
                                   const MessageSink& sink, Job* job, SwitchStates states) {
  Plan(job, 3);
  Result<ConfigReadout> readout = kStopped;
  // The result is dropped because the readout is tried regardless, and its own outcome is what the
  // caller gets.
  if (Next(job, OpeningStep(address))) (void)analyzer.Open(address);
  if (Next(job, kReadingConfigurationStep)) {
    readout = ReadoutShown(analyzer, report, sink);
    if (readout && states == SwitchStates::kRead && !Stopped(job)) ReadSwitchStates(analyzer, *readout);
  }
  Always(job, kToLocalStep);
  analyzer.GoToLocal();
  // A readout that was completed is returned even if a stop came after it.
  return readout;
}

Result<void> OpenConnection(CNetworkAnalyzer& analyzer, int address, Job* job) {
  // The hand-back after a stop is not in the plan. When it follows the opening it becomes step 2,
  // and the job raises its total to match.
  Plan(job, 1);
  Result<void> opened = kStopped;
  if (Next(job, OpeningStep(address))) opened = analyzer.Open(address);
  HandBackIfStopped(analyzer, job);
  // A stop hides the result of the opening, even a successful one, since the analyzer has just
  // been handed back.
  if (Stopped(job)) return kStopped;
  return opened;
}

void PresetAnalyzer(CNetworkAnalyzer& analyzer, Job* job) {
  Plan(job, 1);
  if (Next(job, "presetting the analyzer")) analyzer.Preset();
  HandBackIfStopped(analyzer, job);
}

std::vector<std::optional<SweepPeak>> MeasurePeakSweeps(CNetworkAnalyzer& analyzer, int address,
                                                        const PeakSweepPlan& plan, const MessageSink& sink,
                                                        Job* job) {
  // Opening, configuration, the S21 set-up and the go-to-local make 4; 5 sweeps bring the total to
  // 9.
  Plan(job, 4 + plan.sweeps);
  std::vector<std::optional<SweepPeak>> peaks;
  // Returns the peaks gathered so far, so a list shorter than plan.sweeps means the sequence ended
  // early.
  const auto end = [&] {
    Always(job, kToLocalStep);
    analyzer.GoToLocal();
    return peaks;
  };
  if (!OpenAndRead(analyzer, address, 1, {}, plan.report, sink, job)) return end();
  Result<TraceSweeps> sweeps = kStopped;
  if (Next(job, "setting up S21 at 401 points")) {
    // Each step tells its own failure; the sweeps are tried regardless.
    (void)analyzer.SelectChannel(1);
    (void)analyzer.SelectSparam(kS21);
    (void)analyzer.SetPoints(401);
    // The grid must match the new point count, or the peaks would be reported
    // at the frequencies of the previous sweep.
    analyzer.FillFrequencyGrid();
    (void)analyzer.SetRefPos(7.5f);
    (void)analyzer.SetRefVal(0.0f);
    // The layout the reads decode must be the one the analyzer sends.
    (void)analyzer.SelectTraceFormat(plan.format);
    // 401 points sweep in another time than the readout's count did.
    (void)analyzer.ReadSweepTime();
    // Single sweeps under averaging would report peaks of a restarted average.
    sweeps = analyzer.ReadTraceSweeps();
  }
  // Reached with the stop's failure when the set-up step was refused, or with the driver's when
  // the averaging state could not be read. Either way no sweep is tried and the list is empty.
  if (!sweeps) return end();

  const auto of = [&plan](int k) { return OfCount(k + 1, plan.sweeps); };
  for (int k = 0; k < plan.sweeps && Next(job, "sweep " + of(k)); ++k) {
    // A failed read leaves the previous sweep's trace: its peak is not this sweep's.
    const SweepWaitSink waits = CountDownSweeps(job, [&of, k](SparamIndex) { return of(k); });
    if (!analyzer.ReadSparam(kS21, plan.format, *sweeps, waits)) {
      // An empty entry keeps the list in step with the sweeps, so that peaks[k] belongs to sweep
      // k. A read cut short by a stop leaves one too, before Next ends the loop.
      peaks.emplace_back();
      continue;
    }
    const MarkerRecord peak = analyzer.FindPeak(kS21);
    peaks.push_back(SweepPeak{analyzer.MagnitudeDb(peak), peak.freq});
  }
  return end();
}

// One line for each entry, numbered from 0 although the progress texts count from 1. A level of
// -3.25 dB at 1.5e9 Hz in the first sweep gives "[0] max -3.250000 dB @ 1500.000000 MHz".
std::string FormatPeakSweeps(const std::vector<std::optional<SweepPeak>>& sweeps) {
  std::string report;
  for (std::size_t k = 0; k < sweeps.size(); ++k) {
    report += '[' + std::to_string(k) + "] ";
    if (!sweeps[k]) {
      report += "read failed\n";
      continue;
    }
    report += "max ";
    AppendFixed(report, sweeps[k]->levelDb, 6);
    report += " dB @ ";
    AppendFixed(report, sweeps[k]->frequencyHz / 1e6, 6);
    report += " MHz\n";
  }
  return report;
}

std::string PeakSweepReport(CNetworkAnalyzer& analyzer, int address, const PeakSweepPlan& plan,
                            const MessageSink& sink, Job* job) {
  return FormatPeakSweeps(MeasurePeakSweeps(analyzer, address, plan, sink, job));
}

// Tries each step whatever became of the one before, as the results are dropped. Without a stop no
// go-to-local is sent.
void SwitchOnAveragingAndSmoothing(CNetworkAnalyzer& analyzer, int address, Job* job) {
  Plan(job, 3);
  if (Next(job, OpeningStep(address))) (void)analyzer.Open(address);
  if (Next(job, "switching averaging on")) (void)analyzer.SwitchAveragingOn(5);
  if (Next(job, "switching smoothing on")) (void)analyzer.SwitchSmoothingOn(1.0f);
  HandBackIfStopped(analyzer, job);
}

}  // namespace quorlin
