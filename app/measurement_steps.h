#pragma once
// The steps the measurement sequences share (measurement.cpp, and the
// sweep in segments of compound_sweep.cpp): their texts, the readout and
// the countdown of a wait for sweeps. Not for the front ends.

#include <functional>
#include <optional>
#include <string>

#include "analyzer/network_analyzer.h"
#include "app/job.h"
#include "app/measurement.h"

namespace quorlin {

std::string OpeningStep(int address);  // "opening address 16"
inline constexpr char kReadingConfigurationStep[] = "reading the configuration";
inline constexpr char kToLocalStep[] = "returning the analyzer to local";

// What a sequence returns when a stop ended it, or a step failed.
Failure StoppedFailure();
Failure NotWholeFailure();

// A state whose read failed stays unknown, with the failure kept.
void KeepState(const Result<bool>& read, std::optional<bool>& on, std::optional<Failure>& failure);

// The open and the readout (the channel selected first, and the sweep set up,
// when either is asked for); a failure of either ends the command, as
// nothing after them could succeed. A stop ends it too.
Result<ConfigReadout> OpenAndRead(CNetworkAnalyzer& analyzer, int address, int channel, const SweepSetup& sweep,
                                  ShowReport report, const MessageSink& sink, Job* job);

// ReadConfig, the report shown on sink when asked.
Result<ConfigReadout> ReadoutShown(CNetworkAnalyzer& analyzer, ShowReport report, const MessageSink& sink);

// The four parameters' reads, each announced as "reading S21 (2 of 4)" and
// its wait counted down.
Result<TraceSweeps> ReadFourAnnounced(CNetworkAnalyzer& analyzer, int channel, TraceFormat format, Job* job);

}  // namespace quorlin
