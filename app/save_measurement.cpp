#include "app/save_measurement.h"

#include <cstring>

#include "analyzer/network_analyzer.h"
#include "app/measurement.h"
#include "base/number_text.h"
#include "touchstone/measurement_header.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

namespace {

// The traces with how they were taken: the driver's readout, and what this
// request chose.
TwoPort MeasurementOf(const CNetworkAnalyzer& analyzer, const SaveRequest& request, const SwitchStates& switches) {
  TwoPort m = analyzer.Measurement();
  m.readout.averagingOn = switches.averaging;
  m.readout.smoothingOn = switches.smoothing;
  m.channel = request.plan.channel;
  m.bus = request.busName;
  m.address = request.address;
  m.taken = request.timestamp;
  return m;
}

}  // namespace

SaveResult MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, int address, int channel, const std::string& path,
                             const Timestamp& timestamp, std::string_view userInfo, const MessageSink& sink,
                             Job* job) {
  SaveRequest request;
  request.address = address;
  request.plan.channel = channel;
  request.path = path;
  request.timestamp = timestamp;
  request.userInfo = userInfo;
  return MeasureAndSaveS2p(analyzer, request, sink, job);
}

SaveResult MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, SaveRequest& request, const MessageSink& sink, Job* job) {
  Plan(job, kMeasureSteps + 1);
  SwitchStates switches;
  if (!MeasureAllFourSparams(analyzer, request.address, request.plan, sink, request.fullHeader ? &switches : nullptr,
                             job)) {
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
  if (!Next(job, "writing " + request.path) || Stopped(job)) {
    if (sink) sink(MessageKind::kFailure, kMeasurementCancelled);
    return SaveResult::kCancelled;
  }
  const TwoPort measurement = MeasurementOf(analyzer, request, switches);
  std::vector<std::string> extra;
  if (request.fullHeader) extra = FullHeaderComments(measurement);
  const bool written =
      request.freshName
          ? WriteFreshS2pFile(request.path, measurement, request.userInfo, sink, request.layout, extra)
          : WriteS2pFile(request.path, measurement, request.userInfo, sink, request.layout, extra);
  return written ? SaveResult::kWritten : SaveResult::kWriteFailed;
}

}  // namespace quorlin
