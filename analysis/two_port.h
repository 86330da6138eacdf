#pragma once
// One measured (or read) two-port network and the facts of how it was taken:
// what the driver reads, the files write and read, the plots draw and the
// backups keep. Everything is held by value, so a copy outlives the driver.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/complex.h"
#include "analysis/sparams.h"
#include "base/result.h"
#include "base/timestamp.h"

namespace quorlin {

// How the read of one setting ended, beside the member that holds it: the
// number exactly as the analyzer sent it (the member may have rounded it to
// 32 bits or to a whole number), or the failure told when the read failed,
// which makes the setting unknown. Neither: not read here (a readout made by
// hand), and the member says it all.
struct SettingRead {
  std::optional<double> sent;
  std::optional<Failure> failure;
  bool failed() const { return failure.has_value(); }
};

// The analyzer's configuration as the readout found it. A setting whose read
// failed holds what its failed query gave (as the driver's members do), and
// its SettingRead says that it failed; a state that was never read, or whose
// read failed, is unknown. A readout that succeeded read everything up to
// the span exactly.
struct ConfigReadout {
  std::string identification;  // the reply to "IDN?;", up to 100 bytes
  int points = 0;  // as first read (the report's line); the grid has the count read back with the range
  double startHz = 0;
  double stopHz = 0;
  double sweepTimeS = 0;
  double spanHz = 0;
  float refPos = 0;
  float refVal = 0;
  int averagingFactor = 0;
  std::optional<bool> averagingOn;
  float smoothingAperture = 0;
  std::optional<bool> smoothingOn;
  std::optional<double> ifBandwidthHz;  // read back only when a set-up sent it

  // The settings the readout reads one by one after the span, each of which
  // may fail alone while the readout goes on.
  SettingRead refPosRead;
  SettingRead refValRead;
  SettingRead averagingFactorRead;
  SettingRead smoothingApertureRead;
  // Why a state is unknown, when its read failed.
  std::optional<Failure> averagingOnFailure;
  std::optional<Failure> smoothingOnFailure;
};

struct TwoPort {
  int ports = 2;  // 1: a one-port network, sparams[kS11] alone
  std::vector<double> frequencies;  // Hz, one per point
  // Rectangular values indexed by SparamIndex, each empty (never measured,
  // or not in the file) or one per frequency.
  std::array<std::vector<Complex>, kSparamCount> sparams;
  Complex z0{50.0, 0.0};  // the reference impedance

  // How it was taken; a network read from a file knows none of it.
  ConfigReadout readout;
  int channel = 1;
  std::string bus;  // the bus string it was measured through
  int address = 0;
  Timestamp taken;

  std::size_t points() const { return frequencies.size(); }
};

}  // namespace quorlin
