#include "app/save_measurement.h"

#include "analyzer/network_analyzer.h"
#include "app/measurement.h"
#include "base/number_text.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

namespace {

// The measurement, whole and fit for a file; false after saying why not.
bool Measured(CNetworkAnalyzer& analyzer, int address, int channel, const MessageSink& sink) {
  if (!MeasureAllFourSparams(analyzer, address, channel)) {
    if (sink) sink(MessageKind::kFailure, "measurement failed: no file written");
    return false;
  }
  // A CW sweep, or a range backwards or below 0 Hz, has no place in a Touchstone file.
  if (!(analyzer.startFrequency >= 0 && analyzer.stopFrequency > analyzer.startFrequency)) {
    if (sink) {
      std::string text = "measurement failed: the sweep is not an increasing frequency range (start ";
      AppendFixed(text, analyzer.startFrequency, 6);
      text += " Hz, stop ";
      AppendFixed(text, analyzer.stopFrequency, 6);
      text += " Hz)";
      sink(MessageKind::kFailure, text);
    }
    return false;
  }
  return true;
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
