#pragma once
// The command sequences behind the dialog's buttons, shared with the command
// line so both send exactly the same bytes.

#include <optional>
#include <string>

#include "analyzer/network_analyzer.h"
#include "analyzer/sweep_setup.h"
#include "app/job.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

// Each sequence announces its steps to job (null: none) and, once a stop is
// requested, skips what is left but still hands the analyzer back to local
// control. A stopped sequence counts as failed.

// Initialize, SetActiveChannel(channel) unless it is 1, GetConfig,
// ReadAllFourSparams(channel), GoToLocal. Every step runs even after a
// failure; true only when every one succeeded, so the caller knows whether
// the traces belong together.
bool MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, int channel, Job* job = nullptr);
// Its steps: open, readout (with the channel and a sweep set up), one per parameter, local.
inline constexpr int kMeasureSteps = 3 + kSparamCount;

// The averaging and smoothing switches ("AVERO?;", "SMOOO?;": 1 on, 0 off).
// A state whose query failed stays unknown, and the failure is told.
struct SwitchStates {
  std::optional<bool> averaging;
  std::optional<bool> smoothing;
};
SwitchStates ReadSwitchStates(CNetworkAnalyzer& analyzer, const MessageSink& sink);

// A measurement with its own sweep: after Initialize the channel is selected
// and the setup sent (ApplySweepSetup); a setup that fails ends the
// measurement there. With switches given, their states are read after the
// traces, before GoToLocal.
struct MeasurePlan {
  int channel = 1;
  SweepSetup sweep;
};
bool MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, const MeasurePlan& plan,
                           const MessageSink& sink, SwitchStates* switches, Job* job = nullptr);

// Initialize, GetConfig, GoToLocal: the configuration readout.
void ReadSettings(CNetworkAnalyzer& analyzer, int address, Job* job = nullptr);

// Initialize: the analyzer stays in remote. Initialize's result; 1 when stopped.
int OpenConnection(CNetworkAnalyzer& analyzer, int address, Job* job = nullptr);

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
