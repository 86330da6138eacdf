#pragma once
// How a Touchstone file lays out its numbers. The reader reports what it
// found; the writer takes TouchstoneOptions, whose defaults give the
// measurement file's own layout byte for byte.

#include <optional>
#include <string_view>

#include "analysis/value_format.h"
#include "base/frequency_units.h"

namespace quorlin {

// The pairs of the option line's MA, DB and RI.
using TouchstoneFormat = ValueFormat;
enum class TouchstoneUnit { kHz, kKHz, kMHz, kGHz };

// "MA", "DB", "RI" and "Hz", "kHz", "MHz", "GHz".
std::string_view TouchstoneFormatName(TouchstoneFormat format);
std::string_view TouchstoneUnitName(TouchstoneUnit unit);
// Hz per unit.
double TouchstoneUnitScale(TouchstoneUnit unit);
// The unit with its name and size.
FrequencyUnit TouchstoneFrequencyUnit(TouchstoneUnit unit);
// The names above in any case; nullopt for anything else.
std::optional<TouchstoneFormat> ParseTouchstoneFormat(std::string_view name);
std::optional<TouchstoneUnit> ParseTouchstoneUnit(std::string_view name);

// Enough for a double to read back exactly.
inline constexpr int kMaxTouchstoneDigits = 17;

struct TouchstoneOptions {
  TouchstoneFormat format = TouchstoneFormat::kMagnitudeAngle;
  TouchstoneUnit unit = TouchstoneUnit::kGHz;
  // Significant digits of every value, 1 to kMaxTouchstoneDigits; 0 keeps
  // the fixed six decimals (ten for GHz frequencies) of the default layout.
  int digits = 0;
  // 1, or 2 for the version 2.0 keywords.
  int version = 1;

  bool operator==(const TouchstoneOptions&) const = default;
};

}  // namespace quorlin
