#pragma once
// NI-488.2 timeout codes (TNONE = 0 ... T1000s = 17) and their durations.

#include <chrono>
#include <optional>

namespace quorlin::gpib {

constexpr int kT30s = 14;  // what the driver opens the analyzer with

// The duration of a timeout code; TNONE (0) means "wait forever" and is
// returned as nullopt, as is a code outside 0-17.
std::optional<std::chrono::microseconds> TimeoutDuration(int code);

// The smallest code whose duration is not below the request; 17 (1000 s)
// for anything longer. A request of 0 or less gives code 1 (10 us).
int TimeoutCodeAtLeast(std::chrono::microseconds request);

}  // namespace quorlin::gpib
