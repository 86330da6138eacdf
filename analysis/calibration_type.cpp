/*
 * Linear lookups in the shared table; results refer to its own entries, so they stay valid for the
 * whole run and are never freed.
 */
#include "analysis/calibration_type.h"

namespace quorlin {

const CalibrationTypeInfo& InfoOf(CalibrationType type) {
  for (const CalibrationTypeInfo& info : kCalibrationTypes)
    if (info.type == type) return info;
  return kCalibrationTypes.front();  // not reached: the table names every type
}

const CalibrationTypeInfo* CalibrationTypeOfMnemonic(std::string_view mnemonic) {
  // The entry for kNone has an empty mnemonic, which empty text would otherwise match.
  if (mnemonic.empty()) return nullptr;
  for (const CalibrationTypeInfo& info : kCalibrationTypes)
    if (info.mnemonic == mnemonic) return &info;
  return nullptr;
}

}  // namespace quorlin
