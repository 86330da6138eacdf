/*
 * Converts between timeout codes and durations through one table, whose ascending order makes the
 * first entry that is long enough also the smallest.
 */
#include "gpib/timeout.h"

#include <array>

namespace quorlin::gpib {

namespace {
using std::chrono::microseconds;
// Index = code; code 0 (TNONE) is never used for a limit.
constexpr std::array<long long, 18> kMicroseconds{
    0,         10,        30,          100,         300,         1'000,
    3'000,     10'000,    30'000,      100'000,     300'000,     1'000'000,
    3'000'000, 10'000'000, 30'000'000, 100'000'000, 300'000'000, 1'000'000'000};
}  // namespace

std::optional<microseconds> TimeoutDuration(int code) {
  if (code <= 0 || code >= static_cast<int>(kMicroseconds.size())) return std::nullopt;
  return microseconds(kMicroseconds[static_cast<std::size_t>(code)]);
}

int TimeoutCodeAtLeast(microseconds request) {
  // A request of 131 s passes over code 15 (100 s) and gets code 16 (300 s).
  for (int code = 1; code < static_cast<int>(kMicroseconds.size()); ++code)
    if (kMicroseconds[static_cast<std::size_t>(code)] >= request.count()) return code;
  return static_cast<int>(kMicroseconds.size()) - 1;
}

}  // namespace quorlin::gpib
