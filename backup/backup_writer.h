#pragma once
// Writing a backup file (README, "Backups"): checked first, then written
// whole, so the file is complete or absent.

#include <string>

#include "backup/backup.h"
#include "base/result.h"

namespace quorlin {

// The file's bytes, or what keeps the backup from being written
// (FindBackupProblem).
Result<std::string> FormatBackup(const Backup& backup);

// The same layout without the checks, for tests and tools that need a file
// the reader refuses (the calibration line counts the arrays held).
std::string LayOutBackup(const Backup& backup);

// FormatBackup into path through ReplaceWholeFile: an existing file is
// replaced only by a complete new one, and a failure leaves no new file.
Result<void> WriteBackupFile(const std::string& path, const Backup& backup);

}  // namespace quorlin
