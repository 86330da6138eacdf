#pragma once
// Reading a backup file (README, "Backups"). The whole file is checked
// before any of it is used: the version, every line and length, every
// checksum, and that the arrays fit the calibration type and the stimulus.

#include <string>
#include <string_view>

#include "backup/backup.h"
#include "base/result.h"

namespace quorlin {

// A refusal reads "not a usable backup: FILE", its cause what is wrong and
// where ("line 6: ...", "byte 412: ...").
Result<Backup> ParseBackup(std::string_view bytes, std::string_view fileName);

// The file at path (at most kMaxBackupBytes of it are read), then as above;
// "error opening file: PATH" or "error reading file: PATH" with the reason.
Result<Backup> ReadBackupFile(const std::string& path);

}  // namespace quorlin
