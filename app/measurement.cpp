#include "app/measurement.h"

#include <chrono>
#include <functional>

#include "analyzer/config_report.h"
#include "base/number_text.h"

namespace quorlin {

namespace {

std::string Opening(int address) { return "opening address " + std::to_string(address); }
constexpr char kReadingConfiguration[] = "reading the configuration";
constexpr char kToLocal[] = "returning the analyzer to local";

// A sequence that leaves the analyzer in remote still hands it back when stopped.
void HandBackIfStopped(CNetworkAnalyzer& analyzer, Job* job) {
  if (!Stopped(job)) return;
  Always(job, kToLocal);
  analyzer.GoToLocal();
}

Result<ConfigReadout> Readout(CNetworkAnalyzer& analyzer, ShowReport report, const MessageSink& sink) {
  Result<ConfigReadout> readout = analyzer.ReadConfig();
  if (readout && report == ShowReport::kYes && sink) sink(MessageKind::kReport, FormatConfigReport(*readout));
  return readout;
}

// A state whose read failed stays unknown, with the failure kept.
void KeepState(const Result<bool>& read, std::optional<bool>& on, std::optional<Failure>& failure) {
  if (read)
    on = *read;
  else
    failure = read.failure();
}

void ReadSwitchStates(CNetworkAnalyzer& analyzer, ConfigReadout& readout) {
  KeepState(analyzer.ReadAveragingState(), readout.averagingOn, readout.averagingOnFailure);
  KeepState(analyzer.ReadSmoothingState(), readout.smoothingOn, readout.smoothingOnFailure);
}

const Failure kNotWhole{"the measurement is not whole"};
const Failure kStopped{"stopped"};

// Sweeps shorter than this end before a countdown would show anything.
constexpr auto kCountdownFrom = std::chrono::seconds(2);

}  // namespace

SweepWaitSink CountDownSweeps(Job* job, std::function<std::string(SparamIndex)> of) {
  return [job, of = std::move(of)](const SweepWait* wait) {
    if (!job) return;
    if (!wait) {
      job->EndWait();
      return;
    }
    if (wait->expected < kCountdownFrom) return;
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

namespace {

// The open and the readout; a failure of either ends the command, as
// nothing after them could succeed. A stop ends it too.
Result<ConfigReadout> OpenAndRead(CNetworkAnalyzer& analyzer, int address, int channel, const SweepSetup& sweep,
                                  ShowReport report, const MessageSink& sink, Job* job) {
  if (!Next(job, Opening(address))) return kStopped;
  if (const Result<void> opened = analyzer.Open(address); !opened) return opened.failure();
  if (!Next(job, kReadingConfiguration)) return kStopped;
  // The readout's grid, and a sweep set up here, are the active channel's:
  // that channel is selected first. Channel 1 without a set-up keeps the
  // dialog's sequence, which selects it with the traces.
  if (channel != 1 || !sweep.empty())
    if (const Result<void> selected = analyzer.SelectChannel(channel); !selected) return selected.failure();
  if (!sweep.empty())
    if (const Result<void> set = ApplySweepSetup(analyzer, sweep, sink); !set) return set.failure();
  return Readout(analyzer, report, sink);
}

}  // namespace

Result<TwoPort> MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, const MeasurePlan& plan,
                                      const MessageSink& sink, Job* job) {
  Plan(job, kMeasureSteps);
  const Result<ConfigReadout> readout =
      OpenAndRead(analyzer, address, plan.channel, plan.sweep, plan.report, sink, job);
  Result<TraceSweeps> read = kStopped;
  if (readout && !Stopped(job)) {
    const auto of = [](SparamIndex index) { return OfCount(index + 1, kSparamCount); };
    read = analyzer.ReadAllFourSparams(
        plan.channel, plan.format,
        [job, of](SparamIndex index) {
          const std::string name(kSparamNames[static_cast<std::size_t>(index)]);
          return Next(job, "reading " + name + " (" + of(index) + ")");
        },
        CountDownSweeps(job, of));
  }
  const bool whole = readout && read && !Stopped(job);
  TwoPort measurement;
  if (whole) {
    measurement = analyzer.Measurement();
    measurement.readout = *readout;
    measurement.readout.averagingOn = read->averaging;
    measurement.channel = plan.channel;
    measurement.address = address;
    // The averaging state came with the traces; smoothing only matters for a
    // file, and only a whole measurement makes one.
    if (plan.readSwitchStates)
      KeepState(analyzer.ReadSmoothingState(), measurement.readout.smoothingOn, measurement.readout.smoothingOnFailure);
  }
  Always(job, kToLocal);
  analyzer.GoToLocal();
  if (Stopped(job)) return kStopped;
  if (!whole) return kNotWhole;
  return measurement;
}

Result<ConfigReadout> ReadSettings(CNetworkAnalyzer& analyzer, int address, ShowReport report,
                                   const MessageSink& sink, Job* job, SwitchStates states) {
  Plan(job, 3);
  Result<ConfigReadout> readout = kStopped;
  if (Next(job, Opening(address))) (void)analyzer.Open(address);
  if (Next(job, kReadingConfiguration)) {
    readout = Readout(analyzer, report, sink);
    if (readout && states == SwitchStates::kRead && !Stopped(job)) ReadSwitchStates(analyzer, *readout);
  }
  Always(job, kToLocal);
  analyzer.GoToLocal();
  return readout;
}

Result<void> OpenConnection(CNetworkAnalyzer& analyzer, int address, Job* job) {
  Plan(job, 1);
  Result<void> opened = kStopped;
  if (Next(job, Opening(address))) opened = analyzer.Open(address);
  HandBackIfStopped(analyzer, job);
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
  Plan(job, 4 + plan.sweeps);
  std::vector<std::optional<SweepPeak>> peaks;
  const auto end = [&] {
    Always(job, kToLocal);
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
  if (!sweeps) return end();

  const auto of = [&plan](int k) { return OfCount(k + 1, plan.sweeps); };
  for (int k = 0; k < plan.sweeps && Next(job, "sweep " + of(k)); ++k) {
    // A failed read leaves the previous sweep's trace: its peak is not this sweep's.
    const SweepWaitSink waits = CountDownSweeps(job, [&of, k](SparamIndex) { return of(k); });
    if (!analyzer.ReadSparam(kS21, plan.format, *sweeps, waits)) {
      peaks.emplace_back();
      continue;
    }
    const MarkerRecord peak = analyzer.FindPeak(kS21);
    peaks.push_back(SweepPeak{analyzer.MagnitudeDb(peak), peak.freq});
  }
  return end();
}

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

void SwitchOnAveragingAndSmoothing(CNetworkAnalyzer& analyzer, int address, Job* job) {
  Plan(job, 3);
  if (Next(job, Opening(address))) (void)analyzer.Open(address);
  if (Next(job, "switching averaging on")) (void)analyzer.SwitchAveragingOn(5);
  if (Next(job, "switching smoothing on")) (void)analyzer.SwitchSmoothingOn(1.0f);
  HandBackIfStopped(analyzer, job);
}

}  // namespace quorlin
