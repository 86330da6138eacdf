/*
 * Sends a saved learn string and, if the backup has one, its calibration to the analyzer, then
 * reads the state back to see that it took. Restore::Run goes in a fixed order: open, compare
 * models, SendBlocks, Confirm. A step that ends the run early hands back a filled outcome, while
 * an empty optional means go on. The steps share out_, which records what the analyzer has
 * accepted so far and from which End words its line. RestoreAnalyzerState wraps the run, tells of
 * a stop and returns the analyzer to local.
 */
#include <cmath>
#include <utility>

#include "analyzer/network_analyzer.h"
#include "app/state_backup.h"
#include "backup/backup_description.h"
#include "gpib/stop_signal.h"

namespace quorlin {

namespace {

// Open, identification, learn string, stimulus and type, read-back, local;
// and one per array and "SAVC;".
constexpr int kRestoreSteps = 6;

std::string Stimulus(const BackupStimulus& s) {
  return std::to_string(s.points) + " points, " + std::to_string(s.startHz) + " Hz to " + std::to_string(s.stopHz) +
         " Hz";
}

std::string ModelName(std::string_view identification) {
  const std::string_view model = ModelOf(identification);
  return model.empty() ? "an analyzer without a model name" : "a " + std::string(model);
}

// Where two blocks differ: "3 bytes, the first at byte 95", or their sizes.
std::string Difference(std::string_view read, std::string_view file) {
  if (read.size() != file.size())
    return "is " + std::to_string(read.size()) + " bytes long, the file's " + std::to_string(file.size());
  std::size_t count = 0;
  std::size_t first = 0;
  // Equal sizes from here on, so one index serves both; offsets count from 0. "ABCD" against
  // "ABXY" gives 2 bytes, the first at byte 2. Confirm calls this only for blocks that differ.
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (read[i] == file[i]) continue;
    if (count++ == 0) first = i;
  }
  return "differs from the file's in " + std::to_string(count) + (count == 1 ? " byte" : " bytes") +
         ", the first at byte " + std::to_string(first);
}

// One restore, run once. It keeps references to the analyzer, the request and the sink, so all
// three must outlive it.
class Restore {
 public:
  Restore(CNetworkAnalyzer& analyzer, const StateRestoreRequest& request, const MessageSink& sink, Job* job)
      : analyzer_(analyzer), request_(request), backup_(request.backup), sink_(sink), job_(job),
        arrays_(InfoOf(backup_.calibration).arrays) {}

  StateRestoreOutcome Run() {
    // One step more than the arrays when there are any, for SAVC;: 3 arrays plan 6 + 3 + 1 = 10
    // steps, no arrays plan 6.
    Plan(job_, kRestoreSteps + arrays_ + (arrays_ > 0 ? 1 : 0));
    if (!Next(job_, "opening address " + std::to_string(request_.address))) return Cancelled("stopped before anything was sent");
    if (!analyzer_.Open(request_.address)) return End(StateRestoreResult::kFailed, "the analyzer could not be opened");
    if (!Next(job_, "reading the identification")) return Cancelled("stopped before anything was sent");
    const Result<std::string> id = analyzer_.ReadIdentification();
    if (!id) return End(StateRestoreResult::kFailed, "the identification could not be read");
    // Only the model field is compared, so another unit of the same model passes whatever its
    // other fields say; force lets a different model through.
    if (ModelOf(*id) != ModelOf(backup_.identification) && !request_.force)
      return End(StateRestoreResult::kForeign, "the backup is of " + ModelName(backup_.identification) +
                                                   ", the analyzer at address " + std::to_string(request_.address) +
                                                   " is " + ModelName(*id));
    if (!Next(job_, "sending the learn string")) return Cancelled("stopped before anything was sent");
    {
      // From the first block on, a block is never cut: a stop waits for the
      // block under way and the analyzer's answer to it.
      const gpib::StopHold hold = HoldStop(job_);
      // SendBlocks polls the hold through this pointer, which is cleared before the hold goes out
      // of scope so that it never dangles.
      hold_ = &hold;
      std::optional<StateRestoreOutcome> ended = SendBlocks();
      hold_ = nullptr;
      if (ended) return std::move(*ended);
    }
    return Confirm();
  }

 private:
  // Ends the restore early: what the analyzer holds, why, and what is active when that was asked.
  StateRestoreOutcome End(StateRestoreResult result, const std::string& why, const std::string& cause = {}) {
    // The words follow what the analyzer accepted, not what was sent: arrays taken without a
    // completed SAVC; still count as calibration not restored.
    std::string held = !out_.learnStringRestored ? "nothing restored"
                       : arrays_ == 0            ? "learn string restored"
                                                 : "learn string restored; calibration not restored";
    out_.result = result;
    out_.line = held + ": " + why + ActiveWords();
    // A stop's line is told once the stop has taken effect (RestoreAnalyzerState).
    if (sink_ && result != StateRestoreResult::kCancelled) sink_(MessageKind::kFailure, out_.line, cause);
    return out_;
  }
  StateRestoreOutcome Cancelled(const std::string& why) { return End(StateRestoreResult::kCancelled, why); }

  std::string ActiveWords() const {
    // Empty when the type was not asked for or could not be read, so a line claims nothing about
    // the active calibration that the analyzer did not say.
    if (!out_.active) return {};
    std::string words = "; active calibration: " + std::string(InfoOf(*out_.active).name);
    if (out_.correction) words += *out_.correction ? ", correction on" : ", correction off";
    return words;
  }

  // What is active now, asked before a stop takes effect; the driver tells a failed read.
  void AskActive() {
    const Result<CalibrationType> type = analyzer_.ReadCalibrationType();
    if (!type) return;
    out_.active = *type;
    // With no calibration active there is no correction state to report, so out_.correction stays
    // unset.
    if (*type == CalibrationType::kNone) return;
    if (const Result<bool> on = analyzer_.ReadCorrection(); on) out_.correction = *on;
  }

  // False outside SendBlocks, where no hold exists and Next reports the stop instead.
  bool StopCame() const { return hold_ && hold_->stopWaiting(); }

  // The analyzer's error report after sending what: nullopt when it took it.
  std::optional<StateRestoreOutcome> Refused(const std::string& what) {
    // Two layers: a failed result means the question went unanswered, an empty optional inside a
    // good one means no error, and a report inside it means a refusal.
    const Result<std::optional<AnalyzerErrorReport>> report = analyzer_.ReadAnalyzerError();
    if (!report)
      return End(StateRestoreResult::kFailed, "no word from the analyzer on " + what, report.failure().cause);
    if (!*report) return std::nullopt;
    // Once the learn string is in, the state from before the restore is gone, so the message also
    // says what is active now.
    if (out_.learnStringRestored) AskActive();
    return End(StateRestoreResult::kFailed, what + " refused", (*report)->Shown());
  }

  std::optional<StateRestoreOutcome> BusFailed(const std::string& what, const Result<void>& sent) {
    return End(StateRestoreResult::kFailed, "the bus failed sending " + what, sent.failure().cause);
  }

  // Sends the learn string, then the type, the arrays in order and SAVC;, asking for the
  // analyzer's errors after each block and command that Refused covers. Returns nullopt when all
  // were taken. Runs under the hold, so stops are looked for only between blocks, with StopCame;
  // the results of Next are dropped for that reason.
  std::optional<StateRestoreOutcome> SendBlocks() {
    // Errors raised before now are not this restore's.
    if (const Result<void> cleared = analyzer_.ClearAnalyzerErrors(); !cleared) return BusFailed("CLES;", cleared);
    if (const Result<void> sent = analyzer_.SendLearnString(backup_.learnString); !sent)
      return BusFailed("the learn string", sent);
    if (auto refused = Refused("the learn string")) return refused;
    // Set only after the analyzer reported no error; End and Refused both word their result by it.
    out_.learnStringRestored = true;
    if (arrays_ == 0) return std::nullopt;

    const std::string ofArrays = " of " + std::to_string(arrays_);
    if (StopCame()) return Stopped("stopped before array 1" + ofArrays);
    (void)Next(job_, "checking the stimulus and selecting the calibration type");
    // The arrays fit only the stimulus they were taken at, which the learn string set.
    const Result<int> points = analyzer_.ReadPoints();
    if (!points || !analyzer_.ReadFreqRange())
      return End(StateRestoreResult::kFailed, "the analyzer's stimulus could not be read",
                 points ? std::string() : points.failure().cause);
    // Rounded to whole hertz as the save does it, so the two compare exactly: a reported 300000.4
    // Hz matches a saved 300000.
    const BackupStimulus now{std::llround(analyzer_.startFrequency), std::llround(analyzer_.stopFrequency),
                             analyzer_.numPoints};
    if (now != backup_.stimulus)
      return End(StateRestoreResult::kFailed, "the analyzer's stimulus after the learn string (" + Stimulus(now) +
                                                  ") is not the file's (" + Stimulus(backup_.stimulus) + ")");
    // The saved arrays are FORM5 blocks, so the analyzer must be in that format before the first
    // one is sent.
    if (const Result<void> form5 = analyzer_.SelectTraceFormat(TraceFormat::kForm5); !form5)
      return BusFailed("FORM5;", form5);
    const std::string select = std::string(InfoOf(backup_.calibration).mnemonic) + ";";
    if (const Result<void> sent = analyzer_.SelectCalibrationType(backup_.calibration); !sent)
      return BusFailed(select, sent);
    if (auto refused = Refused(select)) return refused;

    // Arrays are numbered from 1 and the vector from 0. The backup must hold arrays_ blocks, which
    // is what FindBackupProblem checks against the type.
    for (int k = 1; k <= arrays_; ++k) {
      const std::string array = "array " + std::to_string(k) + ofArrays;
      // With 3 arrays, a stop seen at k = 1 reads "stopped before array 1 of 3", and at k = 3
      // "stopped after array 2 of 3".
      if (StopCame()) return Stopped(k == 1 ? "stopped before " + array : "stopped after array " + std::to_string(k - 1) + ofArrays);
      (void)Next(job_, "sending error-term " + array);
      const std::string& block = backup_.errorTerms[static_cast<std::size_t>(k - 1)];
      if (const Result<void> sent = analyzer_.SendErrorTerms(k, block); !sent) return BusFailed(array, sent);
      if (auto refused = Refused(array)) return refused;
      out_.arraysTaken = k;
    }
    // The last chance to stop: all arrays are in, but the calibration is not complete until SAVC;
    // is sent.
    if (StopCame()) return Stopped("stopped after array " + std::to_string(arrays_) + ofArrays + ", before SAVC;");
    (void)Next(job_, "completing the calibration (SAVC;)");
    if (const Result<void> sent = analyzer_.SaveCalibration(); !sent) return BusFailed("SAVC;", sent);
    if (auto refused = Refused("SAVC;")) return refused;
    out_.calibrationRestored = true;
    return std::nullopt;
  }

  std::optional<StateRestoreOutcome> Stopped(const std::string& why) {
    // Asked first, because End builds its line from out_.active, and while the hold still keeps
    // the stop from taking effect.
    AskActive();
    return Cancelled(why);
  }

  // Runs after the hold is released, so a stop can end it at once. Everything was accepted by
  // then, and the lines say "sent, but not confirmed" rather than that nothing was restored.
  StateRestoreOutcome Confirm() {
    const std::string sent = arrays_ == 0 ? "learn string sent" : "learn string and calibration sent";
    const auto unconfirmed = [&](StateRestoreResult result, const std::string& why) {
      out_.result = result;
      out_.line = sent + ", but not confirmed: " + why + ActiveWords();
      if (sink_) sink_(MessageKind::kFailure, out_.line);
      return out_;
    };
    // Not told to the sink here: RestoreAnalyzerState tells each cancelled outcome, and telling it
    // twice would repeat the line.
    if (!Next(job_, "reading the state back")) {
      out_.result = StateRestoreResult::kCancelled;
      out_.line = sent + ", but not confirmed: stopped";
      return out_;
    }
    const Result<std::string> learn = analyzer_.ReadLearnString();
    // Asked before the learn string result is looked at, so that even an unconfirmed line can name
    // the active calibration.
    AskActive();
    if (!learn) return unconfirmed(StateRestoreResult::kNotConfirmed, "the learn string could not be read back");
    if (!out_.active) return unconfirmed(StateRestoreResult::kNotConfirmed, "the calibration type could not be read back");
    if (*learn != backup_.learnString)
      return unconfirmed(StateRestoreResult::kNotConfirmed, "the learn string read back " + Difference(*learn, backup_.learnString));
    // Without arrays in the file there is no type to hold the analyzer to, so whatever is active
    // is only reported.
    if (arrays_ > 0 && *out_.active != backup_.calibration)
      return unconfirmed(StateRestoreResult::kNotConfirmed,
                         "the analyzer reports the calibration type " + std::string(InfoOf(*out_.active).name) +
                             ", not " + std::string(InfoOf(backup_.calibration).name));
    out_.result = StateRestoreResult::kRestored;
    out_.line = "restored " + request_.path + ": the learn string" +
                (arrays_ == 0 ? std::string(" (no calibration in the file)") : " and " + CalibrationWords(backup_)) +
                ActiveWords();
    return out_;
  }

  CNetworkAnalyzer& analyzer_;
  const StateRestoreRequest& request_;
  const Backup& backup_;
  const MessageSink& sink_;
  Job* job_;
  // Declared after backup_, from which the constructor computes it; members are initialised in
  // declaration order, so it must stay below.
  const int arrays_;
  const gpib::StopHold* hold_ = nullptr;
  StateRestoreOutcome out_;
};

}  // namespace

StateRestoreOutcome RestoreAnalyzerState(CNetworkAnalyzer& analyzer, const StateRestoreRequest& request,
                                         const MessageSink& sink, Job* job) {
  StateRestoreOutcome outcome = Restore(analyzer, request, sink, job).Run();
  // Told here, after the hold: a front end that silences what follows a stop shows it in its status line instead.
  if (outcome.result == StateRestoreResult::kCancelled && sink) sink(MessageKind::kFailure, outcome.line);
  // Reached after every outcome of Run, a failed open or a stop included.
  Always(job, "returning the analyzer to local");
  analyzer.GoToLocal();
  return outcome;
}

// Keeps the lines of DescribeBackup that start with one of four keys, in their original order; the
// model, the single arrays and the learn string size are left out. The keys must match that
// function's wording exactly, or a line silently drops out.
std::vector<std::string> RestoreSummary(const Backup& backup) {
  std::vector<std::string> lines;
  for (const std::string& line : DescribeBackup(backup)) {
    for (const char* key : {"analyzer: ", "date: ", "stimulus: ", "calibration: "})
      if (line.rfind(key, 0) == 0) lines.push_back(line);
  }
  return lines;
}

}  // namespace quorlin
