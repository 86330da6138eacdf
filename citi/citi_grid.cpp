/*
 * Decides whether a frequency list can be written as a start, a stop and a count without losing a
 * bit, and computes such points for reading. The decision is made in 64-bit integers counting
 * 1/1024 Hz, so no rounding can hide a mismatch.
 */
#include "citi/citi_grid.h"

#include <cmath>

namespace quorlin {

namespace {

constexpr double kQuantum = 1024.0;  // steps of 1/1024 Hz: a power of two, so scaling is exact
constexpr double kLimitHz = 8796093022208.0;  // 2^43: times 1024 still below 2^53

// hz x 1024 as an integer, when it is one and in range.
std::optional<std::int64_t> Quanta(double hz) {
  // Written as a negated range so that NaN is refused too.
  if (!(hz >= 0 && hz < kLimitHz)) return std::nullopt;
  const double scaled = hz * kQuantum;
  if (scaled != std::floor(scaled)) return std::nullopt;
  return static_cast<std::int64_t>(scaled);
}

}  // namespace

std::optional<LinearGrid> ExactLinearGrid(const std::vector<double>& frequencies) {
  const std::size_t n = frequencies.size();
  if (n < 2) return std::nullopt;
  const double start = frequencies.front();
  const double stop = frequencies.back();
  if (start != std::floor(start) || stop != std::floor(stop)) return std::nullopt;
  const auto first = Quanta(start);
  const auto last = Quanta(stop);
  if (!first || !last || *last <= *first) return std::nullopt;
  const std::int64_t span = *last - *first;
  const auto steps = static_cast<std::int64_t>(n - 1);
  // 0 to 1000 Hz in 1601 points: 1024000 / 1600 = 640 units, a step of 0.625 Hz.
  if (span % steps != 0) return std::nullopt;
  const std::int64_t step = span / steps;
  for (std::size_t i = 0; i < n; ++i) {
    const auto at = Quanta(frequencies[i]);
    if (!at || *at != *first + static_cast<std::int64_t>(i) * step) return std::nullopt;
  }
  return LinearGrid{static_cast<std::int64_t>(start), static_cast<std::int64_t>(stop), n};
}

double SegmentPoint(double start, double stop, std::size_t points, std::size_t i) {
  if (points < 2 || i == 0) return start;
  // Returned as given, since the formula below may round to a neighbour of stop.
  if (i + 1 == points) return stop;
  return start + static_cast<double>(i) * ((stop - start) / static_cast<double>(points - 1));
}

}  // namespace quorlin
