#pragma once
// The use cases "back up the analyzer's state and calibration" and "put
// them back", what the command line's `state save` and `state load` and the
// dialog's two context-menu entries run. The front ends choose the file,
// call, and show the outcome's line; every text is made here.

#include <optional>
#include <string>
#include <vector>

#include "analysis/calibration_type.h"
#include "app/job.h"
#include "backup/backup.h"
#include "base/message.h"
#include "base/result.h"
#include "base/timestamp.h"

namespace quorlin {

class CNetworkAnalyzer;

struct StateSaveRequest {
  int address = 16;
  std::string path;
  bool calibration = true;  // false: the learn string alone
  Timestamp time;           // the file's time line
};

enum class StateSaveResult {
  kNotRead,      // the open or a read failed: no file written
  kCancelled,    // a stop came before the file was begun: no file written
  kWriteFailed,  // read, but the file could not be written
  kWritten,
};

struct StateSaveOutcome {
  StateSaveResult result = StateSaveResult::kNotRead;
  std::optional<Backup> backup;  // what the file holds, once written
  // "wrote PATH: the learn string and the full two-port calibration (12
  // error-term arrays of 201 points)", "state not saved: no file written", ...
  std::string line;
};

// Opens the analyzer and reads the identification, the stimulus ("POIN?;",
// "STAR?;", "STOP?;"), the learn string with FORM5 in effect (the format a
// restore leaves), then, when asked, the active calibration type and its
// error-term arrays; goes to local, and only when every read succeeded
// writes the file, whole or not at all. Without an active calibration it
// tells kNoCalibration as a report and saves the state alone. A failure
// ends with kStateNotSaved on sink (the driver has told its cause), a stop
// with kStateSaveCancelled. Reads only: nothing on the analyzer changes but
// the output format.
StateSaveOutcome SaveAnalyzerState(CNetworkAnalyzer& analyzer, const StateSaveRequest& request,
                                   const MessageSink& sink, Job* job = nullptr);
inline constexpr char kNoCalibration[] = "no calibration is active: saved the state alone";
inline constexpr char kStateNotSaved[] = "state not saved: no file written";
inline constexpr char kStateSaveCancelled[] = "save cancelled: no file written";

struct StateRestoreRequest {
  int address = 16;
  std::string path;  // names the file in the lines
  Backup backup;     // as ReadBackupFile gave it: whole and checked
  bool force = false;  // restore onto an analyzer of another model
};

enum class StateRestoreResult {
  kRestored,      // sent, and read back as the file holds it
  kNotConfirmed,  // sent and taken, but the read-back differs
  kForeign,       // another model, and not forced: nothing sent
  kFailed,        // a step failed or was refused; the line says what the analyzer holds
  kCancelled,     // stopped; the line says what the analyzer holds
};

struct StateRestoreOutcome {
  StateRestoreResult result = StateRestoreResult::kFailed;
  bool learnStringRestored = false;
  int arraysTaken = 0;  // error-term arrays the analyzer took
  bool calibrationRestored = false;
  // The calibration the analyzer reports at the end, when it could be asked.
  std::optional<CalibrationType> active;
  std::optional<bool> correction;
  // "restored PATH: ...", "learn string restored; calibration not restored:
  // array 7 of 12 refused; active calibration: none".
  std::string line;
};

// Opens the analyzer and compares its model with the file's (refused unless
// forced); sends the learn string, checks that the stimulus is the file's,
// then "FORM5;", the calibration type, each error-term array and "SAVC;",
// asking after each what the analyzer refused ("CLES;" first, "OUTPERRO;"
// after each); then reads the learn string and the calibration type back to
// confirm, and goes to local. From the first block on, a stop waits for the
// block under way and its answer, then the analyzer is asked what is
// active before the stop takes effect. Every failure is told on sink, with
// what the analyzer now holds.
StateRestoreOutcome RestoreAnalyzerState(CNetworkAnalyzer& analyzer, const StateRestoreRequest& request,
                                         const MessageSink& sink, Job* job = nullptr);

// What the front ends show before a restore: the file's analyzer, date,
// stimulus and calibration, one line each.
std::vector<std::string> RestoreSummary(const Backup& backup);

// "the full two-port calibration (12 error-term arrays of 201 points)", "no calibration".
std::string CalibrationWords(const Backup& backup);

}  // namespace quorlin
