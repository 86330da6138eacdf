/*
 * Works out how long the bus may wait for a reply that follows sweeps, and words the sweeps for
 * display.
 */
#include "analyzer/sweep_wait.h"

#include <charconv>
#include <cmath>

namespace quorlin {

std::chrono::microseconds SweepMargin(std::chrono::microseconds sweeps) {
  return sweeps / 10 + std::chrono::seconds(2);
}

std::optional<std::chrono::microseconds> TimeoutForSweeps(std::optional<std::chrono::microseconds> normal,
                                                          std::chrono::microseconds sweeps) {
  if (!normal) return std::nullopt;
  // With normal at 10 s, sweeps of 2 s need 4.2 s, less than half, and normal stays; sweeps of 4 s
  // need 6.4 s, and the sum of 16.4 s rounds up to 17 s.
  const std::chrono::microseconds needed = sweeps + SweepMargin(sweeps);
  if (needed * 2 <= *normal) return std::nullopt;
  return std::chrono::ceil<std::chrono::seconds>(*normal + needed);
}

std::string SweepsText(int sweeps, double sweepTimeS) {
  char text[32];
  // Three digits say enough of a sweep time; fixed from 100 s up, so that no exponent shows.
  const auto written = sweepTimeS >= 100 ? std::to_chars(text, text + sizeof text, std::round(sweepTimeS),
                                                         std::chars_format::fixed, 0)
                                         : std::to_chars(text, text + sizeof text, sweepTimeS,
                                                         std::chars_format::general, 3);
  // to_chars writes no terminating null, so written.ptr marks where the text ends.
  return std::to_string(sweeps) + (sweeps == 1 ? " sweep of " : " sweeps of ") + std::string(text, written.ptr) +
         " s";
}

}  // namespace quorlin
