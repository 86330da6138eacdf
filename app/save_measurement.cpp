/*
 * Turns one request into a measurement and then a file, giving up before the write if the
 * measurement fails, is stopped or covers a range the file cannot hold. Details of a failure go to
 * the sink, while the outcome carries a result code and one line for display. The file's text is
 * formatted whole in memory before the write starts.
 */
#include "app/save_measurement.h"

#include "analyzer/network_analyzer.h"
#include "app/measurement.h"
#include "base/number_text.h"
#include "base/file_replace.h"
#include "touchstone/measurement_header.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {

Result<void> CheckSavePath(const SaveRequest& request) {
  return request.freshName ? CheckCreatableBeside(request.path) : CheckWritable(request.path);
}

SaveOutcome MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, const SaveRequest& request, const MessageSink& sink,
                              Job* job) {
  SaveOutcome outcome;
  outcome.path = request.path;
  // The text goes to the sink only; outcome.line gets one of the two fixed lines, so the range
  // message below does not appear in it.
  const auto fail = [&](SaveResult result, const std::string& text) {
    if (sink) sink(MessageKind::kFailure, text);
    outcome.result = result;
    outcome.line = result == SaveResult::kCancelled ? kMeasurementCancelled : kMeasurementFailed;
    return outcome;
  };
  // The extra step is the file write, announced after the measurement.
  Plan(job, MeasureSteps(request.plan.sweep) + 1);
  MeasurePlan plan = request.plan;
  plan.readSwitchStates = plan.readSwitchStates || request.fullHeader;
  Result<TwoPort> measured = MeasureAllFourSparams(analyzer, request.address, plan, sink, job);
  if (!measured) {
    // A stop and an error both come back as a failure, so the job is asked which it was.
    return Stopped(job) ? fail(SaveResult::kCancelled, kMeasurementCancelled)
                        : fail(SaveResult::kNotMeasured, kMeasurementFailed);
  }
  TwoPort& measurement = *measured;
  measurement.bus = request.busName;
  measurement.taken = request.timestamp;
  // A CW sweep, or a range backwards or below 0 Hz, has no place in a Touchstone file.
  const ConfigReadout& r = measurement.readout;
  // Written as a negation so that a NaN start or stop is refused too. Equal ends are refused as
  // well: from 1 GHz to 1 GHz, stop is not above start.
  if (!(r.startHz >= 0 && r.stopHz > r.startHz)) {
    std::string text = "measurement failed: the sweep is not an increasing frequency range (start ";
    AppendFixed(text, r.startHz, 6);
    text += " Hz, stop ";
    AppendFixed(text, r.stopHz, 6);
    text += " Hz)";
    return fail(SaveResult::kNotMeasured, text);
  }
  // A stop as the file begins still keeps it from being written.
  if (!Next(job, "writing " + request.path) || Stopped(job)) return fail(SaveResult::kCancelled, kMeasurementCancelled);
  std::vector<std::string> comments = MeasurementComments(measurement, request.userInfo);
  if (request.fullHeader) {
    const std::vector<std::string> full = FullHeaderComments(measurement);
    comments.insert(comments.end(), full.begin(), full.end());
  }
  NetworkFileOptions file;
  file.type = request.fileType.value_or(NetworkFileTypeOfName(request.path).value_or(NetworkFileType::kTouchstone));
  file.layout = request.layout;
  file.csvComments = request.fullHeader;
  file.measured = measurement.taken;
  const Result<std::string> text = FormatNetworkFile(measurement, comments, file);
  if (!text && sink) sink(MessageKind::kFailure, text.failure().text);
  // Text that could not be formatted skips the write altogether. CreateFreshFile is given
  // outcome.path so that the name it settles on ends up there; the lines below use that, not
  // request.path.
  const bool written =
      text && ReportFileWrite(request.freshName ? CreateFreshFile(outcome.path, *text)
                                                : ReplaceWholeFile(outcome.path, *text),
                              sink);
  if (!written) {
    outcome.result = SaveResult::kWriteFailed;
    outcome.line = "error writing " + outcome.path;
    return outcome;
  }
  outcome.result = SaveResult::kWritten;
  // The points are counted before the measurement is moved into the outcome.
  outcome.line = "wrote " + outcome.path + " (" + std::to_string(measurement.points()) + " points)";
  outcome.measurement = std::move(measurement);
  return outcome;
}

}  // namespace quorlin
