#pragma once
// What a backup holds, in lines for people ("state info" prints them).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup.h"

namespace quorlin {

// analyzer, model, date, stimulus, calibration type with one line for each
// array (the range of its magnitudes), learn-string size. Locale-free.
std::vector<std::string> DescribeBackup(const Backup& backup);

// The smallest and largest magnitude of an error-term block's values;
// nullopt for a block without values.
struct MagnitudeRange {
  double lowest = 0;
  double highest = 0;
};
std::optional<MagnitudeRange> ErrorTermMagnitudes(std::string_view block);

}  // namespace quorlin
