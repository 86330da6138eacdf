#pragma once
// The words and limits of the backup file, shared by its writer and reader.
// The layout itself is in the README, "Backups".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/calibration_type.h"

namespace quorlin {

// Every version's first line: the magic word, a blank, the version, '\n'.
inline constexpr std::string_view kBackupMagic = "quorlin-backup";

inline constexpr std::string_view kIdentificationKey = "identification";
inline constexpr std::string_view kTimeKey = "time";
inline constexpr std::string_view kStartKey = "start-hz";
inline constexpr std::string_view kStopKey = "stop-hz";
inline constexpr std::string_view kPointsKey = "points";
inline constexpr std::string_view kCalibrationKey = "calibration";
inline constexpr std::string_view kBlockKey = "block";
inline constexpr std::string_view kHeaderKey = "header";
inline constexpr std::string_view kEndKey = "end";

// The calibration line's word for a backup without one.
inline constexpr std::string_view kNoCalibrationWord = "none";

// Far more than the largest backup (a 65 535-byte learn string and twelve
// 1601-point arrays take 220 kB), so a larger file is refused unread.
inline constexpr std::size_t kMaxBackupBytes = 1u << 20;

// The calibration line's word for a type: its mnemonic, or "none".
inline std::string_view CalibrationWord(const CalibrationTypeInfo& type) {
  return type.mnemonic.empty() ? kNoCalibrationWord : type.mnemonic;
}

// A checksum as the file writes it: eight lower-case hex digits.
std::string ChecksumText(std::uint32_t crc);

}  // namespace quorlin
