#include "app/save_measurement.h"

#include "analyzer/network_analyzer.h"
#include "app/measurement.h"
#include "base/number_text.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

SaveResult MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, int address, int channel, const std::string& path,
                             const Timestamp& timestamp, std::string_view userInfo, const MessageSink& sink,
                             Job* job) {
  Plan(job, kMeasureSteps + 1);
  const bool measured = MeasureAllFourSparams(analyzer, address, channel, job);
  if (!measured) {
    const bool cancelled = Stopped(job);
    if (sink) sink(MessageKind::kFailure, cancelled ? kMeasurementCancelled : "measurement failed: no file written");
    return cancelled ? SaveResult::kCancelled : SaveResult::kNotMeasured;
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
  // A stop as the file begins still keeps it from being written.
  if (!Next(job, "writing " + path) || Stopped(job)) {
    if (sink) sink(MessageKind::kFailure, kMeasurementCancelled);
    return SaveResult::kCancelled;
  }
  return WriteS2pFile(path, timestamp, userInfo, TwoPortDataOf(analyzer), sink) ? SaveResult::kWritten
                                                                                 : SaveResult::kWriteFailed;
}

}  // namespace quorlin
