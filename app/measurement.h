#pragma once
// The command sequences behind the dialog's buttons, shared with the command
// line so both send exactly the same bytes.

#include <string>

#include "analyzer/network_analyzer.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

// The analyzer's grid and traces as the files and plots take them; the
// pointers stay valid as long as the analyzer. The arrays end at kMaxPoints
// whatever the count says.
TwoPortData TwoPortDataOf(const CNetworkAnalyzer& analyzer);

// Initialize, SetActiveChannel(channel) unless it is 1, GetConfig,
// ReadAllFourSparams(channel), GoToLocal. Every step runs even after a
// failure; true only when every one succeeded, so the caller knows whether
// the traces belong together.
bool MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, int channel);

// Initialize, GetConfig, GoToLocal: the configuration readout.
void ReadSettings(CNetworkAnalyzer& analyzer, int address);

// Repeated single sweeps of S21 at 401 points, reference 7.5 / 0, in the
// layout useForm5 picks (sent before the sweeps), each with its peak:
// "[k] max LEVEL dB @ FREQ MHz\n" per sweep, "[k] read failed\n" for a sweep
// whose read failed. GoToLocal at the end.
std::string PeakSweepReport(CNetworkAnalyzer& analyzer, int address, int sweeps);

// Averaging factor 5 on and smoothing aperture 1 on; the analyzer stays in remote.
void SwitchOnAveragingAndSmoothing(CNetworkAnalyzer& analyzer, int address);

}  // namespace quorlin
