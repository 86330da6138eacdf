// state save, state load, state info: the analyzer's state and calibration in a backup file.

#include <cstdio>

#include "app/state_backup.h"
#include "backup/backup_description.h"
#include "backup/backup_reader.h"
#include "base/file_replace.h"
#include "cli/backup_json.h"
#include "cli/commands.h"
#include "cli/option_table.h"

namespace quorlin::cli {

namespace {

// FILE and the command's flags; UsageError without exactly one FILE.
std::string ParseFileArgs(const std::vector<std::string>& args, std::string_view command, const OptionTable& options) {
  std::string path;
  ParseOptions(options, args, [&](const std::string& arg) {
    // A lone "-" passes as the path, while "-x" or a second file is refused. An empty argument
    // leaves path empty and so ends in the "needs a file" error below.
    if (!path.empty() || (arg.size() > 1 && arg.front() == '-')) RefuseArgument(arg);
    path = arg;
  });
  if (path.empty()) throw UsageError{std::string(command) + " needs a file"};
  return path;
}

// Progress output is ended first, so the line does not run into it.
void PrintTo(std::FILE* out, const std::string& line, CliSession& session) {
  session.EndProgress();
  PrintLine(out, line);
}

}  // namespace

int RunStateSave(CliSession* session, const std::vector<std::string>& args) {
  StateSaveRequest request;
  request.path = ParseFileArgs(args, "state save", {Flag({"--no-calibration"}, [&request] { request.calibration = false; })});
  request.address = session->address();
  request.time = LocalNow();
  // Checked before the analyzer is asked for anything, so a path that cannot be written fails
  // without a transfer.
  if (const Result<void> writable = CheckWritable(request.path); !writable) {
    session->Fail(writable.failure().text, writable.failure().cause);
    return session->ExitStatus();
  }
  // With the backup itself on standard output, reports there would mix with the file's bytes. The
  // switch has to come before the save, which reports while it runs, and before reportStream() is
  // asked for below.
  if (IsStandardOutput(request.path)) session->SendReportsToStderr();
  const StateSaveOutcome saved = SaveAnalyzerState(session->analyzer(), request, session->sink(), &session->job());
  // A cancelled save has its own exit code; the other results leave the code to the session.
  if (saved.result == StateSaveResult::kCancelled) return kExitInterrupted;
  if (saved.result != StateSaveResult::kWritten) return session->ExitStatus();
  session->ForgetStop();  // the file is whole: the save is done
  PrintTo(session->reportStream(), saved.line, *session);
  return session->ExitStatus();
}

// Reads the backup completely, moves it into the request and only then calls the restore, so an
// unreadable file ends the command with the analyzer untouched.
int RunStateLoad(CliSession* session, const std::vector<std::string>& args) {
  StateRestoreRequest request;
  request.path = ParseFileArgs(args, "state load", {Flag({"--force"}, [&request] { request.force = true; })});
  request.address = session->address();
  // The whole file is checked before anything goes to the analyzer.
  Result<Backup> read = ReadBackupFile(request.path);
  if (!read) {
    session->Fail(read.failure().text, read.failure().cause);
    return session->ExitStatus();
  }
  request.backup = std::move(*read);
  const StateRestoreOutcome restored =
      RestoreAnalyzerState(session->analyzer(), request, session->sink(), &session->job());
  switch (restored.result) {
    case StateRestoreResult::kRestored: PrintTo(stdout, restored.line, *session); break;
    // Only a hint on how to go on: the exit code still comes from the session below.
    case StateRestoreResult::kForeign: PrintLine(stderr, "  --force restores it anyway"); break;
    case StateRestoreResult::kCancelled: return kExitInterrupted;
    case StateRestoreResult::kNotConfirmed:
    case StateRestoreResult::kFailed: break;
  }
  return session->ExitStatus();
}

// Works from the file alone. With no session to use, failures are printed here directly and the
// exit code is chosen here too.
int RunStateInfo(CliSession* /*no bus*/, const std::vector<std::string>& args) {
  bool json = false;
  const std::string path = ParseFileArgs(args, "state info", {Flag({"--json"}, [&json] { json = true; })});
  const Result<Backup> read = ReadBackupFile(path);
  if (!read) {
    PrintLine(stderr, read.failure().text);
    if (!read.failure().cause.empty()) PrintLine(stderr, "  " + read.failure().cause);
    // Standard output still gets an object when the read fails, so a script using --json can parse
    // the answer either way; the plain text went to stderr.
    if (json) WriteJson(stdout, BackupInfoJson(nullptr, path, {read.failure()}));
    return kExitFailure;
  }
  if (json) {
    WriteJson(stdout, BackupInfoJson(&*read, path, {}));
    return kExitOk;
  }
  for (const std::string& line : DescribeBackup(*read)) PrintLine(stdout, line);
  return kExitOk;
}

}  // namespace quorlin::cli
