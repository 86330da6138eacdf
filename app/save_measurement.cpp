#include "app/save_measurement.h"

#include "analyzer/network_analyzer.h"
#include "app/measurement.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

SaveResult MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, int address, int channel, const std::string& path,
                             const Timestamp& timestamp, std::string_view userInfo, const MessageSink& sink,
                             Job* job) {
  Plan(job, kMeasureSteps + 1);
  const bool measured = MeasureAllFourSparams(analyzer, address, channel, job);
  // A stop as the file begins still keeps it from being written.
  if (!measured || !Next(job, "writing " + path) || Stopped(job)) {
    const bool cancelled = Stopped(job);
    if (sink) sink(MessageKind::kFailure, cancelled ? kMeasurementCancelled : "measurement failed: no file written");
    return cancelled ? SaveResult::kCancelled : SaveResult::kNotMeasured;
  }
  return WriteS2pFile(path, timestamp, userInfo, TwoPortDataOf(analyzer), sink) ? SaveResult::kWritten
                                                                                 : SaveResult::kWriteFailed;
}

}  // namespace quorlin
