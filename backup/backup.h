#pragma once
// A backup of the analyzer's state and calibration: what the save reads from
// the analyzer and the restore sends back. The learn string and the
// error-term arrays are kept as the analyzer framed them ("#A", a two-byte
// count in the analyzer's byte order, the bytes), so a restore sends exactly
// what was read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/complex.h"
#include "analysis/calibration_type.h"
#include "base/timestamp.h"

namespace quorlin {

// The version of the backup layout this program writes and the newest it reads.
inline constexpr int kBackupFormatVersion = 1;

// The stimulus the calibration was taken at; its arrays hold one value a point.
struct BackupStimulus {
  std::int64_t startHz = 0;
  std::int64_t stopHz = 0;
  int points = 0;
  bool operator==(const BackupStimulus&) const = default;
};

// Kept exact (whole hertz), and far above any analyzer of the family.
inline constexpr std::int64_t kMaxBackupHz = 1'000'000'000'000;
inline constexpr std::size_t kMaxIdentificationBytes = 256;

struct Backup {
  int version = kBackupFormatVersion;
  std::string identification;  // the analyzer's reply, without its line end
  Timestamp time;              // when it was saved
  BackupStimulus stimulus;
  std::string learnString;  // the block "OUTPLEAS;" answered, header included
  CalibrationType calibration = CalibrationType::kNone;
  // The block "OUTPCALCnn;" answered for each array of the type, 01 first.
  std::vector<std::string> errorTerms;
  bool operator==(const Backup&) const = default;
};

// The extension backup files are saved with, and the name offered for a new
// one: "QVX_STATE_07022008_033855.qbk".
inline constexpr std::string_view kBackupExtension = "qbk";
std::string DefaultBackupName(const Timestamp& time);

// The identification's second comma-separated field without the blanks
// around it ("SIM-2P" of "QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1"); ""
// when there is none.
std::string_view ModelOf(std::string_view identification);

// Which count byte of a block's header comes first.
enum class CountOrder { kMostSignificantFirst, kLeastSignificantFirst };
// The block the analyzer would send for data: "#A", the count, the data.
// Data longer than a two-byte count holds is cut there.
std::string FrameBlock(std::string_view data, CountOrder order);
// The bytes after a block's four-byte header ("" for a shorter block).
std::string_view BlockData(std::string_view block);
// The values of an error-term block (little-endian float32 pairs, real part
// first), for showing them; a trailing partial value is left out.
std::vector<Complex> ErrorTermValues(std::string_view block);

// "learn-string", "error-term-01", ...: a block's name in the file and in messages.
std::string BlockName(std::size_t block);  // 0: the learn string, n: error-term array n

// The first thing that keeps a backup from being written or used: the checks
// the writer makes before it writes and the reader after the checksums.
struct BackupProblem {
  enum class Part { kVersion, kIdentification, kTime, kStart, kStop, kPoints, kCalibration, kBlock };
  Part part;
  std::size_t block = 0;  // for kBlock, as BlockName numbers them
  std::string reason;     // names the part: "error-term-03: 25 bytes of values, not the 24 of 3 points"
};
std::optional<BackupProblem> FindBackupProblem(const Backup& backup);

}  // namespace quorlin
