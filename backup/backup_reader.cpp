/*
 * Turns the bytes of a backup file into a Backup, or into a Failure that names the place. A parser
 * object walks the text header with a shared position and line counter, places the binary blocks
 * by the lengths the header gave, compares the checksums, and only then converts the field texts
 * into values. Each step returns a failure or nothing and relies on what the earlier ones stored,
 * so their order is fixed. Until the end everything is held as views into the caller's bytes; the
 * Backup returned has its own copies.
 */
#include "backup/backup_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <vector>

#include "analysis/data_formats.h"
#include "analysis/sparams.h"
#include "backup/backup_layout.h"
#include "backup/crc32.h"
#include "base/file_read.h"
#include "base/shown_text.h"
#include "base/write_errors.h"

namespace quorlin {

namespace {

// The identification's limit and its key, with room to spare.
constexpr std::size_t kMaxLineBytes = 512;
// The lines after the magic line, in order; line 2 holds the first.
enum Field : std::size_t { kIdentification, kTime, kStart, kStop, kPoints, kCalibration, kFieldCount };
// Indexed by Field, so the order here must follow the enumerators.
constexpr std::array<std::string_view, kFieldCount> kFieldKeys{kIdentificationKey, kTimeKey,   kStartKey,
                                                               kStopKey,           kPointsKey, kCalibrationKey};
constexpr std::size_t LineOf(Field field) { return field + 2; }
constexpr std::size_t kChecksumDigits = 8;
// "end", a blank, the checksum, '\n'.
constexpr std::size_t kEndLineBytes = kEndKey.size() + 1 + kChecksumDigits + 1;
// What a block may hold, checked before the file is trusted any further.
constexpr std::size_t kMaxLearnStringBlock = kForm5HeaderBytes + 0xFFFF;
constexpr std::size_t kMaxErrorTermBlock = kForm5HeaderBytes + kForm5BytesPerPoint * kMaxPoints;

// Only the digits of a whole number as the writer writes it: no sign, no
// leading zero, no more than int64 holds safely.
std::optional<std::int64_t> ParseCount(std::string_view text) {
  // Eighteen digits stay below 10^18, so the loop cannot overflow. "0" passes; "007" and an empty
  // text do not.
  if (text.empty() || text.size() > 18 || (text[0] == '0' && text.size() > 1)) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Upper-case digits are refused because the sums are compared as text with what ChecksumText
// makes.
bool IsChecksumText(std::string_view text) {
  return text.size() == kChecksumDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A piece of the file as it can be shown in a message.
std::string Shown(std::string_view bytes) {
  // The cut comes before the escaping, so no escape sequence is split; the text shown may
  // therefore be longer than 40 characters.
  constexpr std::size_t kShownBytes = 40;
  std::string shown = EscapeAsC(bytes.substr(0, kShownBytes), '"');
  return "\"" + shown + (bytes.size() > kShownBytes ? "...\"" : "\"");
}

// One block line of the header. The line number is kept for the message about a damaged block, and
// checksum is a view into the file.
struct BlockEntry {
  std::size_t line = 0;
  std::size_t length = 0;
  std::string_view checksum;
  std::size_t offset = 0;  // in the file, once the header is read
};

// Good for one Parse, since pos_ and line_ are not reset. It keeps views, so the bytes and the
// file name must outlive it.
class BackupParser {
 public:
  BackupParser(std::string_view bytes, std::string_view fileName) : bytes_(bytes), fileName_(fileName) {}

  Result<Backup> Parse() {
    // ReadBackupFile passes on at most one byte above the limit, which is enough to be refused
    // here.
    if (bytes_.size() > kMaxBackupBytes)
      return Refuse("larger than " + std::to_string(kMaxBackupBytes) + " bytes, which no backup is");
    // An empty file is also a prefix of the magic word and would otherwise be reported as
    // truncated.
    if (bytes_.empty()) return Refuse("the file is empty");
    // A file cut inside the magic word is reported as cut, below.
    const std::string magic = std::string(kBackupMagic) + " ";
    // The second test lets "quorlin-ba" through; ReadVersion then finds no '\n' and calls it
    // truncated.
    if (bytes_.substr(0, magic.size()) != magic && !magic.starts_with(bytes_))
      return Refuse("not a Quorlin backup: it does not start with \"" + std::string(kBackupMagic) + "\"");
    if (auto refused = ReadVersion()) return *refused;
    if (auto refused = ReadFields()) return *refused;
    if (auto refused = ReadBlockLines()) return *refused;
    if (auto refused = CheckHeader()) return *refused;
    if (auto refused = PlaceBlocks()) return *refused;
    if (auto refused = CheckChecksums()) return *refused;
    return Interpret();
  }

 private:
  Failure Refuse(std::string cause) const {
    return {"not a usable backup: " + std::string(fileName_), std::move(cause)};
  }
  Failure AtLine(std::size_t line, const std::string& why) const {
    return Refuse("line " + std::to_string(line) + ": " + why);
  }
  Failure AtField(Field field, const std::string& why) const { return AtLine(LineOf(field), why); }
  Failure AtByte(std::size_t offset, const std::string& why) const {
    return Refuse("byte " + std::to_string(offset) + ": " + why);
  }

  // The next header line without its '\n'.
  std::optional<Failure> NextLine(std::string_view& line) {
    ++line_;
    const std::string_view rest = bytes_.substr(pos_);
    // One byte more than the limit is searched, so a line of exactly 512 bytes still finds its
    // '\n' at index 512, while the search stays bounded in a file without one.
    const std::size_t end = rest.substr(0, kMaxLineBytes + 1).find('\n');
    if (end == std::string_view::npos) {
      if (rest.size() > kMaxLineBytes) return AtLine(line_, "longer than " + std::to_string(kMaxLineBytes) + " bytes");
      return AtLine(line_, "truncated: the file ends inside the header");
    }
    line = rest.substr(0, end);
    // Past the '\n', so pos_ stands at the start of the next line. CheckHeader and PlaceBlocks
    // depend on that.
    pos_ += end + 1;
    return std::nullopt;
  }

  // The value of the next line, which must be "KEY VALUE".
  std::optional<Failure> NextField(std::string_view key, std::string_view& value) {
    std::string_view line;
    if (auto refused = NextLine(line)) return refused;
    // The size test comes first and keeps line[key.size()] inside the line. A key alone is
    // refused, but a key and a blank with nothing after it give an empty value.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ')
      return AtLine(line_, "expected \"" + std::string(key) + "\", found " + Shown(line));
    value = line.substr(key.size() + 1);
    return std::nullopt;
  }

  // The magic line has the same shape as the fields, with the magic word as its key. A newer
  // version stops here, before later lines are judged by the rules of this layout.
  std::optional<Failure> ReadVersion() {
    std::string_view text;
    if (auto refused = NextField(kBackupMagic, text)) return refused;
    const std::optional<std::int64_t> version = ParseCount(text);
    if (!version || *version == 0) return AtLine(line_, Shown(text) + " is not a version number");
    if (*version > kBackupFormatVersion)
      return AtLine(line_, "version " + std::to_string(*version) + " is newer than this program reads (version " +
                               std::to_string(kBackupFormatVersion) + ")");
    return std::nullopt;
  }

  // Keeps the texts unconverted, so a damaged digit in the frequencies, for example, is reported
  // by CheckHeader as damage and not by Interpret as a wrong value. Only the array count is needed
  // at once.
  std::optional<Failure> ReadFields() {
    for (std::size_t i = 0; i < kFieldCount; ++i)
      if (auto refused = NextField(kFieldKeys[i], fields_[i])) return refused;
    // The array count says how many block lines follow; the type is checked against it later.
    const std::string_view calibration = fields_[kCalibration];
    const std::size_t blank = calibration.find(' ');
    // Without the test for npos, blank + 1 would wrap to 0 and a line holding just "3" would count
    // as three arrays.
    const std::optional<std::int64_t> count =
        blank == std::string_view::npos ? std::nullopt : ParseCount(calibration.substr(blank + 1));
    if (!count) return AtLine(line_, "expected the calibration type and its array count, found " + Shown(calibration));
    // Checked before the resize below, so a damaged count cannot ask for a huge table.
    if (*count > kMaxErrorTermArrays)
      return AtLine(line_, std::to_string(*count) + " error-term arrays, more than the " +
                               std::to_string(kMaxErrorTermArrays) + " of any calibration");
    calibrationWord_ = calibration.substr(0, blank);
    // One entry more than there are arrays, because block 0 is the learn string: "none 0" still
    // calls for one block line.
    blocks_.resize(static_cast<std::size_t>(*count) + 1);
    return std::nullopt;
  }

  std::optional<Failure> ReadBlockLines() {
    for (std::size_t n = 0; n < blocks_.size(); ++n) {
      std::string_view value;
      if (auto refused = NextField(kBlockKey, value)) return refused;
      const std::string name = BlockName(n);
      // The blank is part of the comparison, so a longer name that merely begins with the expected
      // one does not match.
      if (value.substr(0, name.size() + 1) != name + " ")
        return AtLine(line_, "expected block " + name + ", found " + Shown(value));
      value.remove_prefix(name.size() + 1);
      const std::size_t blank = value.find(' ');
      // Without a blank this parses the whole rest of the line; the test below refuses that case
      // even if the number is good.
      const std::optional<std::int64_t> length = ParseCount(value.substr(0, blank));
      if (blank == std::string_view::npos || !length)
        return AtLine(line_, name + ": expected its length and checksum, found " + Shown(value));
      const std::size_t most = n == 0 ? kMaxLearnStringBlock : kMaxErrorTermBlock;
      // ParseCount gives no negative numbers, so the cast keeps the value.
      if (static_cast<std::uint64_t>(*length) > most)
        return AtLine(line_, name + ": " + std::to_string(*length) + " bytes, more than such a block holds (" +
                                 std::to_string(most) + ")");
      const std::string_view checksum = value.substr(blank + 1);
      if (!IsChecksumText(checksum))
        return AtLine(line_, name + ": " + Shown(checksum) + " is not a checksum (eight lower-case hex digits)");
      blocks_[n] = {line_, static_cast<std::size_t>(*length), checksum, 0};
    }
    return std::nullopt;
  }

  // Before any length or checksum of the header is trusted.
  std::optional<Failure> CheckHeader() {
    // pos_ stands at the start of the header line, so the sum covers everything from the magic
    // line to the '\n' of the last block line, as LayOutBackup computes it.
    const std::size_t covered = pos_;
    std::string_view checksum;
    if (auto refused = NextField(kHeaderKey, checksum)) return refused;
    if (!IsChecksumText(checksum))
      return AtLine(line_, Shown(checksum) + " is not a checksum (eight lower-case hex digits)");
    const std::string actual = ChecksumText(Crc32(bytes_.substr(0, covered)));
    if (actual != checksum)
      return AtLine(line_, "the header's checksum is " + actual + ", this line says " + std::string(checksum) +
                               ": the header is damaged");
    return std::nullopt;
  }

  // The blocks follow the header without separators, in the order of their lines, so each offset
  // is the sum of what came before. Needs lengths that CheckHeader has confirmed.
  std::optional<Failure> PlaceBlocks() {
    for (std::size_t n = 0; n < blocks_.size(); ++n) {
      BlockEntry& block = blocks_[n];
      block.offset = pos_;
      // pos_ is at most the file size, so the subtraction cannot wrap. With 100 bytes, pos_ 80 and
      // length 30, the message names bytes 80 to 109. A length of 0 passes, so the "- 1" is
      // applied to lengths of at least 1.
      if (bytes_.size() - pos_ < block.length)
        return Refuse("truncated: " + BlockName(n) + " takes bytes " + std::to_string(pos_) + " to " +
                      std::to_string(pos_ + block.length - 1) + ", but the file has " + std::to_string(bytes_.size()) +
                      " bytes");
      pos_ += block.length;
    }
    // The file's checksum covers the bytes before this offset, header line included.
    endOffset_ = pos_;
    if (bytes_.size() - pos_ < kEndLineBytes)
      return Refuse("truncated: the end line from byte " + std::to_string(pos_) + " is missing or cut, the file has " +
                    std::to_string(bytes_.size()) + " bytes");
    // The end line has a fixed size of 3 + 1 + 8 + 1 = 13 bytes, so it is cut out by length and
    // its '\n' checked afterwards.
    const std::string_view line = bytes_.substr(pos_, kEndLineBytes);
    const std::string key = std::string(kEndKey) + " ";
    endChecksum_ = line.substr(key.size(), kChecksumDigits);
    if (line.substr(0, key.size()) != key || !IsChecksumText(endChecksum_) || line.back() != '\n')
      return AtByte(pos_, "expected the end line (\"end\" and a checksum), found " + Shown(line));
    pos_ += kEndLineBytes;
    // The end checksum does not cover what comes after it, so anything there is refused.
    if (const std::size_t extra = bytes_.size() - pos_; extra != 0)
      return AtByte(pos_, std::to_string(extra) + (extra == 1 ? " byte follows" : " bytes follow") + " the end line");
    return std::nullopt;
  }

  std::string_view BlockBytes(std::size_t n) const { return bytes_.substr(blocks_[n].offset, blocks_[n].length); }

  // The blocks first, so damaged data is named; with the header and every
  // block intact, a wrong sum of the whole file lies in the end line.
  std::optional<Failure> CheckChecksums() const {
    for (std::size_t n = 0; n < blocks_.size(); ++n) {
      const std::string actual = ChecksumText(Crc32(BlockBytes(n)));
      if (actual != blocks_[n].checksum)
        return AtByte(blocks_[n].offset, BlockName(n) + " is damaged: its checksum is " + actual + ", line " +
                                             std::to_string(blocks_[n].line) + " says " +
                                             std::string(blocks_[n].checksum));
    }
    const std::string actual = ChecksumText(Crc32(bytes_.substr(0, endOffset_)));
    if (actual != endChecksum_)
      return AtByte(endOffset_, "the file's checksum is " + actual + ", the end line says " +
                                    std::string(endChecksum_) + ": the end line is damaged");
    return std::nullopt;
  }

  // Runs on bytes whose checksums all matched, so a refusal here concerns what was written, not
  // damage.
  Result<Backup> Interpret() const {
    Backup backup;
    backup.identification = std::string(fields_[kIdentification]);
    const std::optional<Timestamp> time = ParseIso8601(fields_[kTime]);
    if (!time) return AtField(kTime, Shown(fields_[kTime]) + " is not a date and time in ISO 8601 with its offset");
    backup.time = *time;
    const std::optional<std::int64_t> start = ParseCount(fields_[kStart]);
    if (!start) return AtField(kStart, Shown(fields_[kStart]) + " is not a whole number of hertz");
    const std::optional<std::int64_t> stop = ParseCount(fields_[kStop]);
    if (!stop) return AtField(kStop, Shown(fields_[kStop]) + " is not a whole number of hertz");
    const std::optional<std::int64_t> points = ParseCount(fields_[kPoints]);
    if (!points) return AtField(kPoints, Shown(fields_[kPoints]) + " is not a whole number");
    // Beyond int, the range check below could not say which number it saw.
    if (*points > INT_MAX)
      return AtField(kPoints, "points " + std::to_string(*points) + " is not 1 to " + std::to_string(kMaxPoints));
    backup.stimulus = {*start, *stop, static_cast<int>(*points)};
    // "none" is what CalibrationWord writes for an empty mnemonic, so it is handled apart from the
    // lookup by mnemonic.
    const CalibrationTypeInfo* type = calibrationWord_ == kNoCalibrationWord
                                          ? &InfoOf(CalibrationType::kNone)
                                          : CalibrationTypeOfMnemonic(calibrationWord_);
    if (!type) return AtField(kCalibration, "unknown calibration type " + Shown(calibrationWord_));
    backup.calibration = type->type;
    backup.learnString = std::string(BlockBytes(0));
    for (std::size_t n = 1; n < blocks_.size(); ++n) backup.errorTerms.emplace_back(BlockBytes(n));
    // The same check that FormatBackup makes before writing, so both sides accept the same
    // backups.
    if (const std::optional<BackupProblem> problem = FindBackupProblem(backup)) return Located(*problem);
    return backup;
  }

  // Turns a problem found in the Backup back into a place in the file. problem.block is used as an
  // index into blocks_, so it must count the learn string as 0.
  Failure Located(const BackupProblem& problem) const {
    using Part = BackupProblem::Part;
    switch (problem.part) {
      case Part::kVersion: return AtLine(1, problem.reason);
      case Part::kIdentification: return AtField(kIdentification, problem.reason);
      case Part::kTime: return AtField(kTime, problem.reason);
      case Part::kStart: return AtField(kStart, problem.reason);
      case Part::kStop: return AtField(kStop, problem.reason);
      case Part::kPoints: return AtField(kPoints, problem.reason);
      case Part::kCalibration: return AtField(kCalibration, problem.reason);
      case Part::kBlock: return AtByte(blocks_[problem.block].offset, problem.reason);
    }
    // Each case above returns, so this serves only a part that the switch does not name.
    return Refuse(problem.reason);
  }

  std::string_view bytes_;
  std::string_view fileName_;
  // The next unread byte; it moves only forward.
  std::size_t pos_ = 0;
  // The line read last, counted from 1; it stays at the header line once the blocks begin.
  std::size_t line_ = 0;
  // Indexed by Field; filled by ReadFields.
  std::array<std::string_view, kFieldCount> fields_{};
  std::string_view calibrationWord_;
  std::vector<BlockEntry> blocks_;  // the learn string, then the arrays
  std::size_t endOffset_ = 0;
  std::string_view endChecksum_;
};

}  // namespace

Result<Backup> ParseBackup(std::string_view bytes, std::string_view fileName) {
  return BackupParser(bytes, fileName).Parse();
}

Result<Backup> ReadBackupFile(const std::string& path) {
  const FileReadResult read = ReadWholeFileUpTo(path, kMaxBackupBytes);
  if (!read) {
    const bool opening = read.stage == FileReadResult::Stage::kOpening;
    return Failure{(opening ? "error opening file: " : "error reading file: ") + path, ErrorText(read.error)};
  }
  // The parser's views point into read.bytes, which lives until the result has been built.
  return ParseBackup(read.bytes, path);
}

}  // namespace quorlin
