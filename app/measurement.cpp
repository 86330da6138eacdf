#include "app/measurement.h"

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

const Failure kNotWhole{"the measurement is not whole"};
const Failure kStopped{"stopped"};

}  // namespace

Result<TwoPort> MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, const MeasurePlan& plan,
                                      const MessageSink& sink, Job* job) {
  Plan(job, kMeasureSteps);
  Result<void> opened = kStopped;
  Result<void> selected = Ok();
  Result<ConfigReadout> readout = kStopped;
  Result<void> read = kStopped;
  if (Next(job, Opening(address))) opened = analyzer.Open(address);
  if (Next(job, kReadingConfiguration)) {
    // The readout's grid, and a sweep set up here, are the active channel's:
    // that channel is selected first. Channel 1 without a set-up keeps the
    // dialog's sequence, which selects it with the traces.
    if (plan.channel != 1 || !plan.sweep.empty()) selected = analyzer.SelectChannel(plan.channel);
    if (opened && selected && !plan.sweep.empty() && !ApplySweepSetup(analyzer, plan.sweep, sink)) {
      Always(job, kToLocal);
      analyzer.GoToLocal();
      return kNotWhole;
    }
    readout = Readout(analyzer, plan.report, sink);
  }
  if (!Stopped(job)) {
    read = analyzer.ReadAllFourSparams(plan.channel, plan.format, [job](SparamIndex index) {
      return Next(job, "reading " + std::string(kSparamNames[static_cast<std::size_t>(index)]) + " (" +
                           OfCount(index + 1, kSparamCount) + ")");
    });
  }
  const bool whole = opened && selected && readout && read && !Stopped(job);
  TwoPort measurement;
  if (whole) {
    measurement = analyzer.Measurement();
    measurement.readout = *readout;
    measurement.channel = plan.channel;
    measurement.address = address;
    // The states only matter for a file, and only a whole measurement makes one.
    if (plan.readSwitchStates) {
      if (const Result<bool> on = analyzer.ReadAveragingState(); on) measurement.readout.averagingOn = *on;
      if (const Result<bool> on = analyzer.ReadSmoothingState(); on) measurement.readout.smoothingOn = *on;
    }
  }
  Always(job, kToLocal);
  analyzer.GoToLocal();
  if (Stopped(job)) return kStopped;
  if (!whole) return kNotWhole;
  return measurement;
}

Result<ConfigReadout> ReadSettings(CNetworkAnalyzer& analyzer, int address, ShowReport report,
                                   const MessageSink& sink, Job* job) {
  Plan(job, 3);
  Result<ConfigReadout> readout = kStopped;
  if (Next(job, Opening(address))) (void)analyzer.Open(address);
  if (Next(job, kReadingConfiguration)) readout = Readout(analyzer, report, sink);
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

std::string PeakSweepReport(CNetworkAnalyzer& analyzer, int address, const PeakSweepPlan& plan,
                            const MessageSink& sink, Job* job) {
  Plan(job, 4 + plan.sweeps);
  if (Next(job, Opening(address))) (void)analyzer.Open(address);
  if (Next(job, kReadingConfiguration)) (void)Readout(analyzer, plan.report, sink);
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
  }

  std::string report;
  for (int k = 0; k < plan.sweeps && Next(job, "sweep " + OfCount(k + 1, plan.sweeps)); ++k) {
    // A failed read leaves the previous sweep's trace: its peak is not this sweep's.
    if (!analyzer.ReadSparam(kS21, plan.format)) {
      report += '[' + std::to_string(k) + "] read failed\n";
      continue;
    }
    const MarkerRecord peak = analyzer.FindPeak(kS21);
    report += '[' + std::to_string(k) + "] max ";
    AppendFixed(report, analyzer.MagnitudeDb(peak), 6);
    report += " dB @ ";
    AppendFixed(report, peak.freq * 1.0 / 1e6, 6);
    report += " MHz\n";
  }
  Always(job, kToLocal);
  analyzer.GoToLocal();
  return report;
}

void SwitchOnAveragingAndSmoothing(CNetworkAnalyzer& analyzer, int address, Job* job) {
  Plan(job, 3);
  if (Next(job, Opening(address))) (void)analyzer.Open(address);
  if (Next(job, "switching averaging on")) (void)analyzer.SwitchAveragingOn(5);
  if (Next(job, "switching smoothing on")) (void)analyzer.SwitchSmoothingOn(1.0f);
  HandBackIfStopped(analyzer, job);
}

}  // namespace quorlin
