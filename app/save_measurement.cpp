#include "app/save_measurement.h"

#include "analyzer/network_analyzer.h"
#include "app/measurement.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

namespace {

bool Measured(CNetworkAnalyzer& analyzer, int address, int channel, const MessageSink& sink) {
  if (MeasureAllFourSparams(analyzer, address, channel)) return true;
  if (sink) sink(MessageKind::kFailure, "measurement failed: no file written");
  return false;
}

SaveResult Filed(bool written) { return written ? SaveResult::kWritten : SaveResult::kWriteFailed; }

}  // namespace

SaveResult MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, int address, int channel, const std::string& path,
                             const Timestamp& timestamp, std::string_view userInfo, const MessageSink& sink) {
  if (!Measured(analyzer, address, channel, sink)) return SaveResult::kNotMeasured;
  return Filed(WriteS2pFile(path, timestamp, userInfo, TwoPortDataOf(analyzer), sink));
}

SaveResult MeasureAndSaveFreshS2p(CNetworkAnalyzer& analyzer, int address, int channel, std::string& path,
                                  const Timestamp& timestamp, std::string_view userInfo, const MessageSink& sink) {
  if (!Measured(analyzer, address, channel, sink)) return SaveResult::kNotMeasured;
  return Filed(WriteFreshS2pFile(path, timestamp, userInfo, TwoPortDataOf(analyzer), sink));
}

}  // namespace quorlin
