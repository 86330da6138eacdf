#include "app/save_measurement.h"

#include "analyzer/network_analyzer.h"
#include "app/measurement.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

SaveResult MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, int address, int channel, const std::string& path,
                             const Timestamp& timestamp, std::string_view userInfo, const MessageSink& sink) {
  if (!MeasureAllFourSparams(analyzer, address, channel)) {
    if (sink) sink(MessageKind::kFailure, "measurement failed: no file written", std::string());
    return SaveResult::kNotMeasured;
  }
  return WriteS2pFile(path, timestamp, userInfo, TwoPortDataOf(analyzer), sink) ? SaveResult::kWritten : SaveResult::kWriteFailed;
}

}  // namespace quorlin
