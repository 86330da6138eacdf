#include "app/measurement.h"

#include <algorithm>

#include "base/number_text.h"

namespace quorlin {

TwoPortData TwoPortDataOf(const CNetworkAnalyzer& analyzer) {
  TwoPortData data;
  data.numPoints = std::clamp<int>(analyzer.numPoints, 0, kMaxPoints);
  data.frequencies = analyzer.frequencies;
  for (int s = 0; s < kSparamCount; ++s) data.sparams[s] = analyzer.sparams[s];
  data.z0 = analyzer.z0;
  return data;
}

bool MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, int channel) {
  MeasurePlan plan;
  plan.channel = channel;
  return MeasureAllFourSparams(analyzer, address, plan, MessageSink{}, nullptr);
}

bool MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, const MeasurePlan& plan,
                           const MessageSink& sink, SwitchStates* switches) {
  const int opened = analyzer.Initialize(address);
  // The readout's grid, and a sweep set up here, are the active channel's:
  // that channel is selected first. Channel 1 without a set-up keeps the
  // dialog's sequence, which selects it with the traces.
  const bool selectFirst = plan.channel != 1 || !plan.sweep.empty();
  const int selected = selectFirst ? analyzer.SetActiveChannel(plan.channel) : 0;
  if (opened == 0 && selected == 0 && !plan.sweep.empty() && ApplySweepSetup(analyzer, plan.sweep, sink) != 0) {
    analyzer.GoToLocal();
    return false;
  }
  const int configured = analyzer.GetConfig();
  const int read = analyzer.ReadAllFourSparams(plan.channel);
  // The states only matter for a file, and only a whole measurement makes one.
  if (switches && opened == 0 && configured == 0 && read == 0) *switches = ReadSwitchStates(analyzer, sink);
  analyzer.GoToLocal();
  return opened == 0 && selected == 0 && configured == 0 && read == 0;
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

void ReadSettings(CNetworkAnalyzer& analyzer, int address) {
  analyzer.Initialize(address);
  analyzer.GetConfig();
  analyzer.GoToLocal();
}

std::string PeakSweepReport(CNetworkAnalyzer& analyzer, int address, int sweeps) {
  analyzer.Initialize(address);
  analyzer.GetConfig();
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

  std::string report;
  for (int k = 0; k < sweeps; ++k) {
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
  analyzer.GoToLocal();
  return report;
}

void SwitchOnAveragingAndSmoothing(CNetworkAnalyzer& analyzer, int address) {
  analyzer.Initialize(address);
  analyzer.Averaging(true, true, 5);
  analyzer.Smoothing(true, true, 1.0f);
}

}  // namespace quorlin
