#pragma once
// The frequency units people read: Hz, kHz, MHz, GHz.

#include <array>
#include <cmath>
#include <string_view>

namespace quorlin {

struct FrequencyUnit {
  double hz;              // one unit in Hz
  std::string_view name;  // "MHz"
  int powerOfTen;         // hz as a power of ten: 6
  bool operator==(const FrequencyUnit&) const = default;
};

inline constexpr FrequencyUnit kHertz{1.0, "Hz", 0};
inline constexpr FrequencyUnit kKilohertz{1e3, "kHz", 3};
inline constexpr FrequencyUnit kMegahertz{1e6, "MHz", 6};
inline constexpr FrequencyUnit kGigahertz{1e9, "GHz", 9};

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
