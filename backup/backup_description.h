#pragma once
// What a backup holds, in lines for people ("state info" prints them).

#include <string>
#include <vector>

#include "backup/backup.h"

namespace quorlin {

// analyzer, model, date, stimulus, calibration type with one line for each
// array (the range of its magnitudes), learn-string size. Locale-free.
std::vector<std::string> DescribeBackup(const Backup& backup);

}  // namespace quorlin
