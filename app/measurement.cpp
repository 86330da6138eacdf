#include "app/measurement.h"

#include <algorithm>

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

}  // namespace

bool MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, int channel, Job* job) {
  MeasurePlan plan;
  plan.channel = channel;
  return MeasureAllFourSparams(analyzer, address, plan, MessageSink{}, nullptr, job);
}

bool MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, const MeasurePlan& plan,
                           const MessageSink& sink, SwitchStates* switches, Job* job) {
  Plan(job, kMeasureSteps);
  int opened = 1, selected = 0, configured = 1, read = 1;
  if (Next(job, Opening(address))) opened = analyzer.Initialize(address);
  if (Next(job, kReadingConfiguration)) {
    // The readout's grid, and a sweep set up here, are the active channel's:
    // that channel is selected first. Channel 1 without a set-up keeps the
    // dialog's sequence, which selects it with the traces.
    const bool selectFirst = plan.channel != 1 || !plan.sweep.empty();
    selected = selectFirst ? analyzer.SetActiveChannel(plan.channel) : 0;
    if (opened == 0 && selected == 0 && !plan.sweep.empty() && ApplySweepSetup(analyzer, plan.sweep, sink) != 0) {
      Always(job, kToLocal);
      analyzer.GoToLocal();
      return false;
    }
    configured = analyzer.GetConfig();
  }
  if (!Stopped(job)) {
    read = analyzer.ReadAllFourSparams(plan.channel, [job](SparamIndex index) {
      return Next(job, "reading " + std::string(kSparamNames[static_cast<std::size_t>(index)]) + " (" +
                           OfCount(index + 1, kSparamCount) + ")");
    });
  }
  const bool whole = opened == 0 && selected == 0 && configured == 0 && read == 0 && !Stopped(job);
  // The states only matter for a file, and only a whole measurement makes one.
  if (switches && whole) *switches = ReadSwitchStates(analyzer, sink);
  Always(job, kToLocal);
  analyzer.GoToLocal();
  return whole && !Stopped(job);
}

SwitchStates ReadSwitchStates(CNetworkAnalyzer& analyzer, const MessageSink& sink) {
  const auto read = [&](const char* query, const char* failure) -> std::optional<bool> {
    bool on = false;
    if (analyzer.ReadSwitch(query, on) == 0) return on;
    if (sink) sink(MessageKind::kFailure, failure, analyzer.Cause());
    return std::nullopt;
  };
  return {read("AVERO?;", "error in averaging state"), read("SMOOO?;", "error in smoothing state")};
}

void ReadSettings(CNetworkAnalyzer& analyzer, int address, Job* job) {
  Plan(job, 3);
  if (Next(job, Opening(address))) analyzer.Initialize(address);
  if (Next(job, kReadingConfiguration)) analyzer.GetConfig();
  Always(job, kToLocal);
  analyzer.GoToLocal();
}

int OpenConnection(CNetworkAnalyzer& analyzer, int address, Job* job) {
  Plan(job, 1);
  int opened = 1;
  if (Next(job, Opening(address))) opened = analyzer.Initialize(address);
  HandBackIfStopped(analyzer, job);
  return Stopped(job) ? 1 : opened;
}

void PresetAnalyzer(CNetworkAnalyzer& analyzer, Job* job) {
  Plan(job, 1);
  if (Next(job, "presetting the analyzer")) analyzer.Preset();
  HandBackIfStopped(analyzer, job);
}

std::string PeakSweepReport(CNetworkAnalyzer& analyzer, int address, int sweeps, Job* job) {
  Plan(job, 4 + sweeps);
  if (Next(job, Opening(address))) analyzer.Initialize(address);
  if (Next(job, kReadingConfiguration)) analyzer.GetConfig();
  if (Next(job, "setting up S21 at 401 points")) {
    analyzer.SetActiveChannel(1);
    analyzer.SetSparamMeasurement(1);
    analyzer.Points(true, 401);
    // The grid must match the new point count, or the peaks would be reported
    // at the frequencies of the previous sweep.
    analyzer.FillFrequencyGrid();
    analyzer.RefPos(true, 7.5f);
    analyzer.RefVal(true, 0.0f);
    // The layout the reads decode must be the one the analyzer sends.
    analyzer.WriteCommand(analyzer.useForm5 ? "form5;" : "form4;");
  }

  std::string report;
  for (int k = 0; k < sweeps && Next(job, "sweep " + OfCount(k + 1, sweeps)); ++k) {
    // A failed read leaves the previous sweep's trace: its peak is not this sweep's.
    if (analyzer.ReadSparam(1, 1)) {
      report += '[' + std::to_string(k) + "] read failed\n";
      continue;
    }
    const MarkerRecord peak = analyzer.FindPeak(1);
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
  if (Next(job, Opening(address))) analyzer.Initialize(address);
  if (Next(job, "switching averaging on")) analyzer.Averaging(true, true, 5);
  if (Next(job, "switching smoothing on")) analyzer.Smoothing(true, true, 1.0f);
  HandBackIfStopped(analyzer, job);
}

}  // namespace quorlin
