#pragma once
// The learn string: the analyzer state "OUTPLEAS;" sends and "INPULEAS;"
// takes back, a block of kLearnStringBytes, opaque to hosts and particular
// to this firmware. It begins with the firmware's signature ("QVLS" and the
// firmware revision 1.0.0.1 as four bytes), then holds every setting the
// model keeps but the sweep mode and the debug echo, most significant byte
// first: the point count (2 bytes), start, stop, IF bandwidth, set sweep
// time (IEEE doubles), averaging on (1 byte) and factor (2), smoothing on
// (1) and aperture, reference position and value, both attenuators
// (doubles), channel, parameter and format (1 byte each: 1-2, 0-3, 4 or 5)
// and the four marker frequencies (doubles); the rest is reserved, zero.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "simulator/settings.h"

namespace quorlin::sim {

inline constexpr std::size_t kLearnStringBytes = 3072;

// The block without its "#A" header.
std::string EncodeLearnString(const Settings& settings);

// The settings block holds, on top of base for what it does not hold;
// nullopt when the block is not kLearnStringBytes long, has another
// firmware's signature, or holds a value the analyzer cannot take.
std::optional<Settings> DecodeLearnString(std::string_view block, const Settings& base);

}  // namespace quorlin::sim
