#pragma once
// The comment lines of a full header: what the analyzer was set to when it
// measured, so a file says how it was made.

#include <string>
#include <vector>

#include "analysis/two_port.h"

namespace quorlin {

// One entry per line, the text after its '!':
// " Identification: ...", " Channel: 1", " Start: 300000 Hz", " Stop: ...",
// " Points: 201" (the rows that follow), " Sweep time: 0.1 s", " Averaging: factor 16, off",
// " Smoothing: aperture 1 %, off", " Reference: position 5, value 0",
// " Bus: sim, address 16", " Measured: 2008-07-02T03:38:55+02:00". A value
// or state whose read failed is "unknown" ("position unknown, value 0",
// "aperture unknown, off").
std::vector<std::string> FullHeaderComments(const TwoPort& measurement);

}  // namespace quorlin
