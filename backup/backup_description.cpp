/*
 * Turns a backup into lines of text for people to read. DescribeBackup lists the general facts,
 * then a line for each error-term array with its magnitude range, then the learn string's size. It
 * checks nothing and describes the blocks as they are.
 */
#include "backup/backup_description.h"

#include <algorithm>

#include "analysis/conversions.h"
#include "base/number_text.h"

namespace quorlin {

namespace {

std::string ArrayLine(std::size_t n, const std::string& block) {
  std::string line = "  " + BlockName(n) + ": ";
  const std::optional<MagnitudeRange> range = ErrorTermMagnitudes(block);
  if (!range) return line + "no values";
  line += "magnitude ";
  AppendFixed(line, range->lowest, 6);
  line += " to ";
  AppendFixed(line, range->highest, 6);
  return line;
}

}  // namespace

// Gives nullopt for a block without a single whole value, which ArrayLine shows as "no values".
std::optional<MagnitudeRange> ErrorTermMagnitudes(std::string_view block) {
  const std::vector<Complex> values = ErrorTermValues(block);
  if (values.empty()) return std::nullopt;
  // Both ends start from the first value, so no made-up limit can show up in the range.
  MagnitudeRange range{Magnitude(values.front()), Magnitude(values.front())};
  for (const Complex& value : values) {
    range.lowest = std::min(range.lowest, Magnitude(value));
    range.highest = std::max(range.highest, Magnitude(value));
  }
  return range;
}

std::vector<std::string> DescribeBackup(const Backup& backup) {
  const BackupStimulus& s = backup.stimulus;
  const CalibrationTypeInfo& type = InfoOf(backup.calibration);
  // RestoreSummary picks lines by how they begin, so a changed prefix here must be changed there
  // too.
  std::vector<std::string> lines = {
      "analyzer: " + backup.identification,
      "model: " + std::string(ModelOf(backup.identification)),
      "date: " + Iso8601(backup.time),
      "stimulus: " + std::to_string(s.startHz) + " Hz to " + std::to_string(s.stopHz) + " Hz, " +
          std::to_string(s.points) + " points",
  };
  if (type.arrays == 0) {
    lines.push_back("calibration: none");
  } else {
    lines.push_back("calibration: " + std::string(type.name) + " (" + std::string(type.mnemonic) + "), " +
                    std::to_string(backup.errorTerms.size()) + " error-term arrays of " + std::to_string(s.points) +
                    " points");
  }
  // Numbered from 1 to match BlockName, where 0 is the learn string.
  for (std::size_t n = 1; n <= backup.errorTerms.size(); ++n) lines.push_back(ArrayLine(n, backup.errorTerms[n - 1]));
  lines.push_back("learn string: " + std::to_string(BlockData(backup.learnString).size()) + " bytes");
  return lines;
}

}  // namespace quorlin
