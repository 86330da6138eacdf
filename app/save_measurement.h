#pragma once
// A measurement of all four S-parameters filed as a Touchstone file: what
// the dialog's Read4Sparams and the command line's measure both do.

#include <string>
#include <string_view>

#include "app/measurement.h"
#include "base/message.h"
#include "base/timestamp.h"
#include "touchstone/touchstone_layout.h"

namespace quorlin {

class CNetworkAnalyzer;

enum class SaveResult {
  kNotMeasured,  // the open, the readout or the read failed: no file written
  kCancelled,    // a stop came before the file was begun: no file written
  kWriteFailed,  // measured, but the file could not be written
  kWritten,
};

// MeasureAllFourSparams, then the file, only when the measurement is whole:
// traces from a failed read may mix old and new data and would pass, under a
// new date, for a measurement. A failure ends with "measurement failed: no
// file written" on sink; a sweep whose stop is not above its start, or whose
// start is below 0 Hz, with "measurement failed: the sweep is not an
// increasing frequency range (start S Hz, stop T Hz)"; a stop with
// "measurement cancelled: no file written". Once the file is begun it is
// finished: a stop then comes too late.
SaveResult MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, int address, int channel, const std::string& path,
                             const Timestamp& timestamp, std::string_view userInfo, const MessageSink& sink,
                             Job* job = nullptr);
inline constexpr char kMeasurementCancelled[] = "measurement cancelled: no file written";

// The same with the command line's choices: a sweep set up first, the file's
// layout, and a full header (the analyzer's settings, the bus and the time
// as comment lines).
struct SaveRequest {
  int address = 16;
  MeasurePlan plan;
  std::string path;
  Timestamp timestamp;
  std::string userInfo;
  TouchstoneOptions layout;
  bool fullHeader = false;
  std::string busName;  // for the full header
  // Never replace a file: path, or the first free NAME_2.s2p, NAME_3.s2p,
  // ..., which path then names.
  bool freshName = false;
};
SaveResult MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, SaveRequest& request, const MessageSink& sink,
                             Job* job = nullptr);

}  // namespace quorlin
