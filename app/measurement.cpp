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
  const int opened = analyzer.Initialize(address);
  // The readout's grid is the active channel's: channel 2 is selected first.
  // Channel 1 keeps the dialog's sequence, which selects it with the traces.
  const int selected = channel != 1 ? analyzer.SetActiveChannel(channel) : 0;
  const int configured = analyzer.GetConfig();
  const int read = analyzer.ReadAllFourSparams(channel);
  analyzer.GoToLocal();
  return opened == 0 && selected == 0 && configured == 0 && read == 0;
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
