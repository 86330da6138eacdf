#pragma once
// The calibration types of this analyzer family, in one table: how many
// error-term arrays each holds and the mnemonic that selects it
// ("CALIFUL2;") or asks whether it is active ("CALIFUL2?;").

#include <array>
#include <string_view>

namespace quorlin {

enum class CalibrationType {
  kNone,
  kResponse,
  kResponseAndIsolation,
  kS11OnePort,
  kS22OnePort,
  kFullTwoPort,
  kTrlTwoPort,
  kOnePathTwoPort,
};

struct CalibrationTypeInfo {
  CalibrationType type;
  std::string_view mnemonic;  // "" for none
  int arrays;                 // error-term arrays, each numPoints complex values
  std::string_view name;      // as people read it: "full two-port"
};

inline constexpr std::array<CalibrationTypeInfo, 8> kCalibrationTypes{{
    {CalibrationType::kNone, "", 0, "none"},
    {CalibrationType::kResponse, "CALIRESP", 1, "response"},
    {CalibrationType::kResponseAndIsolation, "CALIRAI", 2, "response and isolation"},
    {CalibrationType::kS11OnePort, "CALIS111", 3, "S11 one-port"},
    {CalibrationType::kS22OnePort, "CALIS221", 3, "S22 one-port"},
    {CalibrationType::kFullTwoPort, "CALIFUL2", 12, "full two-port"},
    {CalibrationType::kTrlTwoPort, "CALITRL2", 12, "TRL two-port"},
    {CalibrationType::kOnePathTwoPort, "CALIONE2", 12, "one-path two-port"},
}};

// The most arrays any type holds.
inline constexpr int kMaxErrorTermArrays = 12;

const CalibrationTypeInfo& InfoOf(CalibrationType type);
// The type a mnemonic selects ("CALIFUL2", in capitals); nullptr for any
// other text, "" included.
const CalibrationTypeInfo* CalibrationTypeOfMnemonic(std::string_view mnemonic);

}  // namespace quorlin
