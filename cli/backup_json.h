#pragma once
// The object of quorlin-cli state info --json: what a backup file holds.

#include <string>
#include <vector>

#include "backup/backup.h"
#include "cli/json_output.h"

namespace quorlin::cli {

// The same as the lines state info prints, as one object (keys in the
// README); backup null for a file that could not be read, every value null
// then and the failure in "failures".
Json BackupInfoJson(const Backup* backup, const std::string& fileName, const std::vector<Failure>& failures);

}  // namespace quorlin::cli
