#pragma once
// The comment lines of a full header: what the analyzer was set to when it
// measured, so a file says how it was made.

#include <optional>
#include <string>
#include <vector>

#include "base/timestamp.h"

namespace quorlin {

struct MeasurementFacts {
  std::string identification;
  int channel = 1;
  double startHz = 0;
  double stopHz = 0;
  int points = 0;
  double sweepTimeS = 0;
  int averagingFactor = 0;
  std::optional<bool> averagingOn;  // unknown when its query failed
  double smoothingAperture = 0;
  std::optional<bool> smoothingOn;
  double refPos = 0;
  double refVal = 0;
  std::string bus;
  int address = 0;
  Timestamp timestamp;
};

// One entry per line, the text after its '!':
// " Identification: ...", " Channel: 1", " Start: 300000 Hz", " Stop: ...",
// " Points: 201", " Sweep time: 0.1 s", " Averaging: factor 16, off",
// " Smoothing: aperture 1 %, off", " Reference: position 5, value 0",
// " Bus: sim, address 16", " Measured: 2008-07-02T03:38:55+02:00".
std::vector<std::string> FullHeaderComments(const MeasurementFacts& facts);

}  // namespace quorlin
