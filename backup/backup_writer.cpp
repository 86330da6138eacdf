/*
 * Lays a backup out as text header, raw blocks and end line, and puts the result on disk.
 * WriteBackupFile goes through FormatBackup, which checks the backup before LayOutBackup builds
 * all the bytes in memory, so a refused backup never touches the file. The order of lines must
 * match what the reader expects.
 */
#include "backup/backup_writer.h"

#include "backup/backup_layout.h"
#include "backup/crc32.h"
#include "base/file_replace.h"
#include "base/write_errors.h"

namespace quorlin {

namespace {

void AppendLine(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += ' ';
  out += value;
  out += '\n';
}

}  // namespace

std::string LayOutBackup(const Backup& backup) {
  const std::size_t arrays = backup.errorTerms.size();
  std::string out;
  AppendLine(out, kBackupMagic, std::to_string(backup.version));
  AppendLine(out, kIdentificationKey, backup.identification);
  AppendLine(out, kTimeKey, Iso8601(backup.time));
  AppendLine(out, kStartKey, std::to_string(backup.stimulus.startHz));
  AppendLine(out, kStopKey, std::to_string(backup.stimulus.stopHz));
  AppendLine(out, kPointsKey, std::to_string(backup.stimulus.points));
  AppendLine(out, kCalibrationKey,
             std::string(CalibrationWord(InfoOf(backup.calibration))) + " " + std::to_string(arrays));
  // Block 0 is the learn string and block n is errorTerms[n - 1], so there is one line more than
  // there are arrays.
  for (std::size_t n = 0; n <= arrays; ++n) {
    const std::string& block = n == 0 ? backup.learnString : backup.errorTerms[n - 1];
    AppendLine(out, kBlockKey, BlockName(n) + " " + std::to_string(block.size()) + " " + ChecksumText(Crc32(block)));
  }
  // The sum is computed before AppendLine adds to out, so it covers the lines above and not its
  // own.
  AppendLine(out, kHeaderKey, ChecksumText(Crc32(out)));
  out += backup.learnString;
  for (const std::string& block : backup.errorTerms) out += block;
  // Likewise covers all that precedes the end line, including the header line and the blocks.
  AppendLine(out, kEndKey, ChecksumText(Crc32(out)));
  return out;
}

Result<std::string> FormatBackup(const Backup& backup) {
  if (auto problem = FindBackupProblem(backup)) return Failure{"not a complete backup", std::move(problem->reason)};
  return LayOutBackup(backup);
}

Result<void> WriteBackupFile(const std::string& path, const Backup& backup) {
  Result<std::string> bytes = FormatBackup(backup);
  if (!bytes) return std::move(bytes).failure().Retold("backup not written: " + path);
  const FileWriteResult written = ReplaceWholeFile(path, *bytes);
  if (written) return Ok();
  const bool opening = written.stage == FileWriteResult::Stage::kOpening;
  return Failure{(opening ? "error opening file: " : "error writing file: ") + path, ErrorText(written.error)};
}

}  // namespace quorlin
