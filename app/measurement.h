#pragma once
// The command sequences behind the dialog's buttons, shared with the command
// line so both send exactly the same bytes. Each takes what it needs as
// parameters (the layout, whether the report is shown); nothing is steered
// through the driver's mode members.
//
// Each sequence announces its steps to job (null: none) and, once a stop is
// requested, skips what is left but still hands the analyzer back to local
// control. A stopped sequence counts as failed. The driver tells its own
// failures; what a sequence returns says whether it all went through.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/data_formats.h"
#include "analysis/two_port.h"
#include "analyzer/network_analyzer.h"
#include "analyzer/sweep_setup.h"
#include "app/job.h"
#include "base/message.h"
#include "base/result.h"

namespace quorlin {

// Whether the configuration report goes to the sink after a readout.
enum class ShowReport : bool { kNo, kYes };

// The wait for the sweeps counted down as the job's step: "S21: averaging
// 16 sweeps, about 24 s left (3 of 4)", of naming the step's place; waits
// shorter than two seconds are not counted.
SweepWaitSink CountDownSweeps(Job* job, std::function<std::string(SparamIndex)> of);

// How a measurement of all four S-parameters is taken.
struct MeasurePlan {
  int channel = 1;
  // Sent after Initialize; a setup that fails ends the measurement there.
  SweepSetup sweep;
  TraceFormat format = TraceFormat::kForm4;
  ShowReport report = ShowReport::kNo;
  // The smoothing state ("SMOOO?;"), read after the traces for a header
  // that names it (the averaging state is read before the traces in any
  // case); a state whose read failed stays unknown, and the failure is told.
  bool readSwitchStates = false;
};

// Initialize, the channel (first, when it is not 1 or a sweep is set up:
// the readout's grid is the active channel's), the sweep set-up, the
// readout, ReadAllFourSparams (averaged when the analyzer averages, each
// long sweep wait counted down as the step's text), the smoothing state,
// GoToLocal. A failed open, channel, set-up or readout ends it there, with
// no sweep sent: nothing after them could succeed. The measurement (with
// the readout, the averaging state, the channel and the address) comes
// only when every step succeeded, so that traces that may mix old and new
// data never pass for one. The failure is untold.
Result<TwoPort> MeasureAllFourSparams(CNetworkAnalyzer& analyzer, int address, const MeasurePlan& plan,
                                      const MessageSink& sink, Job* job = nullptr);
// Its steps: open, readout (with the channel and a sweep set up), one per parameter, local.
inline constexpr int kMeasureSteps = 3 + kSparamCount;

// Whether a readout also asks for the averaging and smoothing states
// ("AVERO?;", "SMOOO?;"), which the report does not show. A state whose
// read failed stays unknown, with its failure told and kept in the readout.
enum class SwitchStates : bool { kSkip, kRead };

// Initialize, the readout (and the states after it when asked), GoToLocal.
Result<ConfigReadout> ReadSettings(CNetworkAnalyzer& analyzer, int address, ShowReport report,
                                   const MessageSink& sink, Job* job = nullptr,
                                   SwitchStates states = SwitchStates::kSkip);

// Initialize: the analyzer stays in remote. A stop before it fails, untold.
Result<void> OpenConnection(CNetworkAnalyzer& analyzer, int address, Job* job = nullptr);

// Preset on the connection open already.
void PresetAnalyzer(CNetworkAnalyzer& analyzer, Job* job = nullptr);

// Repeated sweeps of S21 at 401 points, reference 7.5 / 0, in the layout
// given (selected before the sweeps), each with its peak: "[k] max LEVEL dB
// @ FREQ MHz\n" per sweep, "[k] read failed\n" for a sweep whose read
// failed. Each sweep is a single one, or with averaging on a complete
// average. A failed open or readout ends it with no sweep sent, and so does
// a failed averaging state read; the report is then empty. GoToLocal at the end.
struct PeakSweepPlan {
  int sweeps = 10;
  TraceFormat format = TraceFormat::kForm4;
  ShowReport report = ShowReport::kNo;  // after the readout that comes first
};
std::string PeakSweepReport(CNetworkAnalyzer& analyzer, int address, const PeakSweepPlan& plan,
                            const MessageSink& sink, Job* job = nullptr);

// The same sweeps as values: one entry per sweep taken, nullopt for one
// whose read failed.
struct SweepPeak {
  double levelDb = 0;
  double frequencyHz = 0;
};
std::vector<std::optional<SweepPeak>> MeasurePeakSweeps(CNetworkAnalyzer& analyzer, int address,
                                                        const PeakSweepPlan& plan, const MessageSink& sink,
                                                        Job* job = nullptr);
// PeakSweepReport's text of such sweeps.
std::string FormatPeakSweeps(const std::vector<std::optional<SweepPeak>>& sweeps);

// Averaging factor 5 on and smoothing aperture 1 on; the analyzer stays in remote.
void SwitchOnAveragingAndSmoothing(CNetworkAnalyzer& analyzer, int address, Job* job = nullptr);

}  // namespace quorlin
