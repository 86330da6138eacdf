/*
 * Holds the rules for what a valid backup is and the handling of the analyzer's FORM5 blocks.
 * FindBackupProblem runs its checks from the version down to the last array and returns the first
 * problem; later checks lean on earlier ones, as the array size is computed from a point count
 * already found in range. FrameBlock builds a block, and BlockData and ErrorTermValues take one
 * apart. Either byte order of the count is accepted, because blocks are kept as the analyzer
 * framed them.
 */
#include "backup/backup.h"

#include <cmath>
#include <cstdio>

#include "analysis/data_formats.h"
#include "analysis/sparams.h"
#include "base/text.h"

namespace quorlin {

namespace {

using Part = BackupProblem::Part;

constexpr std::size_t kMaxBlockData = 0xFFFF;  // what a two-byte count holds

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

// The reason a block is not one the analyzer could have sent, or "".
// dataBytes: what its values must fill; nullopt for any size.
std::string BlockProblem(std::string_view block, std::optional<std::size_t> dataBytes, int points) {
  // The length comes first, so that the header bytes read below exist.
  if (block.size() < kForm5HeaderBytes || block[0] != '#' || block[1] != 'A') return "not a \"#A\" block";
  const auto* header = reinterpret_cast<const unsigned char*>(block.data()) + kForm5CountOffset;
  // Both readings of the count are tried: the bytes 00 18 give 24 with the high byte first and
  // 0x1800 = 6144 with the low byte first, so a block with 24 bytes of data passes.
  const std::size_t msbFirst = static_cast<std::size_t>(header[0]) << 8 | header[1];
  const std::size_t lsbFirst = static_cast<std::size_t>(header[1]) << 8 | header[0];
  const std::size_t size = block.size() - kForm5HeaderBytes;
  if (size != msbFirst && size != lsbFirst)
    return "its header counts " + Hex(static_cast<unsigned>(msbFirst), 4) + ", not its " + std::to_string(size) +
           " bytes in either byte order";
  if (size == 0) return "empty";
  // For the learn string only the frame is checked and that it is not empty; its content has no
  // size known here.
  if (!dataBytes) return "";
  if (size != *dataBytes)
    return std::to_string(size) + " bytes of values, not the " + std::to_string(*dataBytes) + " of " +
           std::to_string(points) + " points";
  // Decoded only once the size is right, so each value found is a whole point. A NaN or infinity
  // in either part refuses the block, naming the point counted from 1.
  const std::vector<Complex> values = ErrorTermValues(block);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i].real) || !std::isfinite(values[i].imag))
      return "point " + std::to_string(i + 1) + " is not a finite number";
  }
  return "";
}

std::optional<BackupProblem> IdentificationProblem(std::string_view identification) {
  auto problem = [](std::string reason) { return BackupProblem{Part::kIdentification, 0, std::move(reason)}; };
  if (identification.empty()) return problem("the identification is empty");
  if (identification.size() > kMaxIdentificationBytes)
    return problem("the identification has " + std::to_string(identification.size()) + " bytes, more than " +
                   std::to_string(kMaxIdentificationBytes));
  for (std::size_t i = 0; i < identification.size(); ++i) {
    const auto byte = static_cast<unsigned char>(identification[i]);
    // The cast to unsigned char matters: a byte above 0x7F could be negative as a char.
    if (byte < 0x20 || byte > 0x7E)
      return problem("the identification holds byte " + Hex(byte, 2) + " at " + std::to_string(i) +
                     ", which is not printable ASCII");
  }
  if (ModelOf(identification).empty())
    return problem("the identification names no model (its second comma-separated field): \"" +
                   std::string(identification) + "\"");
  return std::nullopt;
}

std::optional<BackupProblem> StimulusProblem(const BackupStimulus& s) {
  const std::string hz = " Hz";
  if (s.startHz < 0)
    return BackupProblem{Part::kStart, 0, "start " + std::to_string(s.startHz) + hz + " is below 0 Hz"};
  if (s.stopHz > kMaxBackupHz)
    return BackupProblem{Part::kStop, 0,
                         "stop " + std::to_string(s.stopHz) + hz + " is above " + std::to_string(kMaxBackupHz) + hz};
  // With start at least 0 and stop at most kMaxBackupHz, this order also bounds the other end of
  // each. Equal values pass.
  if (s.startHz > s.stopHz)
    return BackupProblem{Part::kStop, 0,
                         "stop " + std::to_string(s.stopHz) + hz + " is below start " + std::to_string(s.startHz) + hz};
  if (s.points < 1 || s.points > kMaxPoints)
    return BackupProblem{Part::kPoints, 0,
                         "points " + std::to_string(s.points) + " is not 1 to " + std::to_string(kMaxPoints)};
  return std::nullopt;
}

}  // namespace

std::string DefaultBackupName(const Timestamp& time) {
  return "QVX_STATE_" + FileNameStamp(time) + "." + std::string(kBackupExtension);
}

std::string_view ModelOf(std::string_view identification) {
  const std::size_t first = identification.find(',');
  if (first == std::string_view::npos) return {};
  std::string_view rest = identification.substr(first + 1);
  // Without a second comma find gives npos and substr takes all that is left, so "A,B" yields "B".
  return TrimBlanks(rest.substr(0, rest.find(',')));
}

std::string FrameBlock(std::string_view data, CountOrder order) {
  // Cut before the count is taken, so that the count matches the bytes that follow.
  data = data.substr(0, kMaxBlockData);
  // 300 bytes are 0x012C: high is 0x01 and low is 0x2C, and order decides which goes first.
  const auto high = static_cast<char>(data.size() >> 8);
  const auto low = static_cast<char>(data.size() & 0xFF);
  std::string block = "#A";
  block += order == CountOrder::kMostSignificantFirst ? high : low;
  block += order == CountOrder::kMostSignificantFirst ? low : high;
  block += data;
  return block;
}

std::string_view BlockData(std::string_view block) {
  return block.size() < kForm5HeaderBytes ? std::string_view() : block.substr(kForm5HeaderBytes);
}

std::vector<Complex> ErrorTermValues(std::string_view block) {
  const std::string_view data = BlockData(block);
  // Whole division drops a partial value: 20 bytes at 8 a point give 2 values, and the last 4
  // bytes are not read.
  std::vector<Complex> values(data.size() / kForm5BytesPerPoint);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  for (std::size_t i = 0; i < values.size(); ++i, p += kForm5BytesPerPoint)
    values[i] = {static_cast<double>(Form5Float(p)), static_cast<double>(Form5Float(p + 4))};
  return values;
}

std::string BlockName(std::size_t block) {
  if (block == 0) return "learn-string";
  // Large enough for any number: 11 characters of prefix, up to 20 digits of a 64-bit size and the
  // closing null make 32.
  char name[32];
  std::snprintf(name, sizeof name, "error-term-%02zu", block);
  return name;
}

std::optional<BackupProblem> FindBackupProblem(const Backup& backup) {
  if (backup.version != kBackupFormatVersion)
    return BackupProblem{Part::kVersion, 0,
                         "version " + std::to_string(backup.version) + ": this program writes version " +
                             std::to_string(kBackupFormatVersion)};
  if (auto problem = IdentificationProblem(backup.identification)) return problem;
  // Written out and parsed again, a time must come back unchanged; one that does not is refused.
  if (ParseIso8601(Iso8601(backup.time)) != backup.time)
    return BackupProblem{Part::kTime, 0, "the time " + Iso8601(backup.time) + " is not a real date and time"};
  if (auto problem = StimulusProblem(backup.stimulus)) return problem;
  const CalibrationTypeInfo& type = InfoOf(backup.calibration);
  const std::size_t arrays = backup.errorTerms.size();
  // The type fixes how many arrays there must be, so a backup without calibration may hold none.
  if (arrays != static_cast<std::size_t>(type.arrays)) {
    const std::string held = std::to_string(arrays) + " error-term array" + (arrays == 1 ? "" : "s");
    return BackupProblem{Part::kCalibration, 0,
                         type.arrays == 0
                             ? "no calibration, but " + held
                             : std::string(type.mnemonic) + " (" + std::string(type.name) + ") has " +
                                   std::to_string(type.arrays) + " error-term arrays, not " + std::to_string(arrays)};
  }
  if (std::string why = BlockProblem(backup.learnString, std::nullopt, 0); !why.empty())
    return BackupProblem{Part::kBlock, 0, BlockName(0) + ": " + why};
  const int points = backup.stimulus.points;
  // Widened before multiplying; points is at least 1 by now, so the cast cannot wrap. 3 points
  // need 24 bytes.
  const std::size_t dataBytes = static_cast<std::size_t>(points) * kForm5BytesPerPoint;
  for (std::size_t n = 1; n <= arrays; ++n) {
    if (std::string why = BlockProblem(backup.errorTerms[n - 1], dataBytes, points); !why.empty())
      return BackupProblem{Part::kBlock, n, BlockName(n) + ": " + why};
  }
  return std::nullopt;
}

}  // namespace quorlin
