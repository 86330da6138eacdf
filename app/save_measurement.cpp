#include "app/save_measurement.h"

#include "analyzer/network_analyzer.h"
#include "app/measurement.h"
#include "base/number_text.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

SaveResult MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, int address, int channel, const std::string& path,
                             const Timestamp& timestamp, std::string_view userInfo, const MessageSink& sink) {
  if (!MeasureAllFourSparams(analyzer, address, channel)) {
    if (sink) sink(MessageKind::kFailure, "measurement failed: no file written");
    return SaveResult::kNotMeasured;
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
    return SaveResult::kNotMeasured;
  }
  return WriteS2pFile(path, timestamp, userInfo, TwoPortDataOf(analyzer), sink) ? SaveResult::kWritten : SaveResult::kWriteFailed;
}

}  // namespace quorlin
