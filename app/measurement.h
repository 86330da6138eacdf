#pragma once
// The command sequences behind the dialog's buttons, shared with the command
// line so both send exactly the same bytes.

#include <string>

#include "analyzer/network_analyzer.h"
#include "app/job.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

// The analyzer's grid and traces as the files and plots take them; the
// pointers stay valid as long as the analyzer. The arrays end at kMaxPoints
// whatever the count says.
TwoPortData TwoPortDataOf(const CNetworkAnalyzer& analyzer);

// Each sequence announces its steps to job (null: none) and, once a stop is
// requested, skips what is left but still hands the analyzer back to local
// control. A stopped sequence counts as failed.

// Initialize, SetActiveChannel(channel) unless it is 1, GetConfig,
// ReadAllFourSparams(channel), GoToLocal. Every step runs even after a
// failure; true only when every one succeeded, so the caller knows whether
// the traces belong together.
bool MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, int channel, Job* job = nullptr);
// Its steps: open, readout, one per parameter, local.
inline constexpr int kMeasureSteps = 3 + kSparamCount;

// Initialize, GetConfig, GoToLocal: the configuration readout.
void ReadSettings(CNetworkAnalyzer& analyzer, int address, Job* job = nullptr);

// Initialize: the analyzer stays in remote.
void OpenConnection(CNetworkAnalyzer& analyzer, int address, Job* job = nullptr);

// Preset on the connection open already.
void PresetAnalyzer(CNetworkAnalyzer& analyzer, Job* job = nullptr);

// Repeated single sweeps of S21 at 401 points, reference 7.5 / 0, in the
// layout useForm5 picks (sent before the sweeps), each with its peak:
// "[k] max LEVEL dB @ FREQ MHz\n" per sweep, "[k] read failed\n" for a sweep
// whose read failed. GoToLocal at the end.
std::string PeakSweepReport(CNetworkAnalyzer& analyzer, int address, int sweeps, Job* job = nullptr);

// Averaging factor 5 on and smoothing aperture 1 on; the analyzer stays in remote.
void SwitchOnAveragingAndSmoothing(CNetworkAnalyzer& analyzer, int address, Job* job = nullptr);

}  // namespace quorlin
