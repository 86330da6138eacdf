#pragma once
// The vocabulary of a two-port measurement, shared by the driver, the
// simulated analyzer, the files and the plots.

#include <array>
#include <cstdint>
#include <string_view>

namespace quorlin {

// The four S-parameters in Touchstone column order.
using SparamIndex = std::int32_t;
inline constexpr SparamIndex kS11 = 0;
inline constexpr SparamIndex kS21 = 1;
inline constexpr SparamIndex kS12 = 2;
inline constexpr SparamIndex kS22 = 3;
inline constexpr int kSparamCount = 4;
inline constexpr std::array<std::string_view, kSparamCount> kSparamNames{"S11", "S21", "S12", "S22"};

// The most points the analyzer sweeps, and so the most a trace holds.
inline constexpr int kMaxPoints = 1601;
// The point counts analyzers of this family sweep (no other is taken).
inline constexpr std::array<int, 9> kPointCounts{3, 11, 26, 51, 101, 201, 401, 801, kMaxPoints};
constexpr bool IsPointCount(int n) {
  for (const int count : kPointCounts)
    if (count == n) return true;
  return false;
}

}  // namespace quorlin
