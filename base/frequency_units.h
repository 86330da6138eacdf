#pragma once
// The frequency units people read: Hz, kHz, MHz, GHz.

#include <array>
#include <cmath>
#include <string_view>

namespace quorlin {

struct FrequencyUnit {
  double hz;              // one unit in Hz
  std::string_view name;  // "MHz"
};

inline constexpr FrequencyUnit kHertz{1.0, "Hz"};
inline constexpr FrequencyUnit kKilohertz{1e3, "kHz"};
inline constexpr FrequencyUnit kMegahertz{1e6, "MHz"};
inline constexpr FrequencyUnit kGigahertz{1e9, "GHz"};

// Largest first.
inline constexpr std::array<FrequencyUnit, 4> kFrequencyUnits{kGigahertz, kMegahertz, kKilohertz, kHertz};

// The largest unit not above |hz|; Hz below 1 kHz, for zero and for NaN.
inline FrequencyUnit UnitFor(double hz) {
  const double size = std::fabs(hz);
  for (const FrequencyUnit& unit : kFrequencyUnits)
    if (size >= unit.hz) return unit;
  return kHertz;
}

}  // namespace quorlin
