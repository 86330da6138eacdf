/*
 * Reads the analyzer's identification, stimulus, learn string and, on request, calibration into a
 * Backup and writes it to a file. SaveAnalyzerState carries one flag, ok, through the steps: the
 * first failure or stop skips the remaining reads but still returns the analyzer to local. The
 * file is written only after all reads succeeded, so a partial backup is not saved. ReadStimulus
 * checks the values first, since the point count sets the size of each array read later.
 */
#include <cmath>

#include "analyzer/network_analyzer.h"
#include "app/state_backup.h"
#include "backup/backup_writer.h"

namespace quorlin {

namespace {

// Open, identification, stimulus, learn string, calibration type, local, file; and one per array.
constexpr int kSaveSteps = 7;

// A frequency the analyzer reported, as the whole hertz the file keeps.
Result<std::int64_t> WholeHertz(double hz) {
  // Checked before rounding, since llround has no defined result for a NaN or a value out of
  // range. A slightly negative value such as -0.3 is refused, not rounded to 0.
  if (!std::isfinite(hz) || hz < 0 || hz > static_cast<double>(kMaxBackupHz))
    return Failure{"", "the analyzer reports a frequency no backup can hold"};
  return static_cast<std::int64_t>(std::llround(hz));
}

// Every failure told, through the driver's sink as its own reads' are.
Result<BackupStimulus> ReadStimulus(CNetworkAnalyzer& analyzer) {
  // Tells the failure and hands it back, so each check below can report and return in one
  // statement.
  const auto told = [&analyzer](const Failure& failure) {
    const Failure retold = failure.Retold("error reading the stimulus");
    if (analyzer.sink()) analyzer.sink()(MessageKind::kFailure, retold.text, retold.cause);
    return retold;
  };
  const Result<int> points = analyzer.ReadPoints();
  if (!points) return told(points.failure());
  // Told by the driver.
  if (const Result<void> range = analyzer.ReadFreqRange(); !range) return range.failure();
  BackupStimulus s;
  s.points = analyzer.numPoints;
  const Result<std::int64_t> start = WholeHertz(analyzer.startFrequency);
  const Result<std::int64_t> stop = WholeHertz(analyzer.stopFrequency);
  if (!start) return told(start.failure());
  if (!stop) return told(stop.failure());
  s.startHz = *start;
  s.stopHz = *stop;
  // The count returned by ReadPoints and the one the driver holds after the range was read must
  // agree; if they differ, it is unclear how long the arrays are.
  if (s.points < 1 || s.points != *points)
    return told(Failure{"", "the analyzer reports " + std::to_string(*points) + " points, then " + std::to_string(s.points)});
  // Equal frequencies pass, as they do in StimulusProblem.
  if (s.startHz > s.stopHz) return told(Failure{"", "the analyzer reports a start above its stop"});
  return s;
}

}  // namespace

// Words for the result lines of both save and restore. With 3 arrays and 201 points the brackets
// read "(3 error-term arrays of 201 points)"; a single array gets the singular.
std::string CalibrationWords(const Backup& backup) {
  const CalibrationTypeInfo& type = InfoOf(backup.calibration);
  if (type.arrays == 0) return "no calibration";
  return "the " + std::string(type.name) + " calibration (" + std::to_string(type.arrays) +
         (type.arrays == 1 ? " error-term array of " : " error-term arrays of ") +
         std::to_string(backup.stimulus.points) + " points)";
}

StateSaveOutcome SaveAnalyzerState(CNetworkAnalyzer& analyzer, const StateSaveRequest& request,
                                   const MessageSink& sink, Job* job) {
  StateSaveOutcome outcome;
  // Sets the result and its line, tells the line and returns a copy of the outcome, for the
  // endings before the write.
  const auto fail = [&](StateSaveResult result) {
    outcome.result = result;
    outcome.line = result == StateSaveResult::kCancelled ? kStateSaveCancelled : kStateNotSaved;
    if (sink) sink(MessageKind::kFailure, outcome.line);
    return outcome;
  };
  // The driver tells its own failures; these are the sequence's.
  const auto tell = [&](const Failure& failure) {
    if (sink) sink(MessageKind::kFailure, failure.text, failure.cause);
    return false;
  };
  // The array count is not known yet; the plan is made again once the calibration type has been
  // read.
  Plan(job, kSaveSteps);
  Backup backup;
  backup.time = request.time;
  bool ok = Next(job, "opening address " + std::to_string(request.address)) && analyzer.Open(request.address).ok();
  // The assignment inside the condition is meant: a stop makes Next false and so clears ok, which
  // shuts out each later step as well.
  if (ok && (ok = Next(job, "reading the identification"))) {
    Result<std::string> id = analyzer.ReadIdentification();
    if ((ok = id.ok())) backup.identification = std::move(*id);
  }
  if (ok && (ok = Next(job, "reading the stimulus"))) {
    const Result<BackupStimulus> stimulus = ReadStimulus(analyzer);
    if ((ok = stimulus.ok())) backup.stimulus = *stimulus;
  }
  if (ok && (ok = Next(job, "reading the learn string"))) {
    // The arrays travel in FORM5, and a restore leaves it in effect: the
    // learn string is read with it, so that it reads back the same.
    if (const Result<void> form5 = analyzer.SelectTraceFormat(TraceFormat::kForm5); !form5) {
      ok = false;
      if (analyzer.sink()) analyzer.sink()(MessageKind::kFailure, "error selecting FORM5", form5.failure().cause);
    } else {
      Result<std::string> learn = analyzer.ReadLearnString();
      if ((ok = learn.ok())) backup.learnString = std::move(*learn);
    }
  }
  // If calibration was not asked for, the type stays kNone and errorTerms empty, a pair
  // FindBackupProblem accepts.
  if (ok && request.calibration && (ok = Next(job, "reading the calibration type"))) {
    const Result<CalibrationType> type = analyzer.ReadCalibrationType();
    if ((ok = type.ok())) {
      backup.calibration = *type;
      const int arrays = InfoOf(*type).arrays;
      Plan(job, kSaveSteps + arrays);
      if (arrays == 0 && sink) sink(MessageKind::kReport, kNoCalibration);
      for (int k = 1; ok && k <= arrays; ++k) {
        if (!(ok = Next(job, "reading error-term array " + OfCount(k, arrays)))) break;
        // Read with the point count saved above, so that array and stimulus in the file belong
        // together.
        Result<std::string> terms = analyzer.ReadErrorTerms(k, backup.stimulus.points);
        if ((ok = terms.ok())) backup.errorTerms.push_back(std::move(*terms));
      }
    }
  }
  Always(job, "returning the analyzer to local");
  analyzer.GoToLocal();
  // Looked at before ok, because a stop also leaves ok false and would otherwise be reported as a
  // failed read. It also catches a stop that came after the last read.
  if (Stopped(job)) return fail(StateSaveResult::kCancelled);
  if (!ok) return fail(StateSaveResult::kNotRead);

  // A stop as the file begins still keeps it from being written; once begun it is finished.
  if (!Next(job, "writing " + request.path)) return fail(StateSaveResult::kCancelled);
  // A failed write bypasses fail: the sink gets the writer's own reason, while the outcome's line
  // names the path.
  if (const Result<void> written = WriteBackupFile(request.path, backup); !written) {
    tell(written.failure());
    outcome.result = StateSaveResult::kWriteFailed;
    outcome.line = "error writing " + request.path;
    return outcome;
  }
  outcome.result = StateSaveResult::kWritten;
  outcome.line = "wrote " + request.path + ": the learn string" +
                 (backup.calibration == CalibrationType::kNone ? std::string(" (no calibration)")
                                                               : " and " + CalibrationWords(backup));
  // Moved last, since the line above still reads from backup.
  outcome.backup = std::move(backup);
  return outcome;
}

}  // namespace quorlin
