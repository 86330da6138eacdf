#pragma once
// The use case "measure and save": a measurement of all four S-parameters
// filed as a Touchstone file (or a CSV table or a CITIfile, by its name), what the dialog's Read4Sparams and the
// command line's measure both run. The front ends choose the path, call,
// and show the outcome's line; every text is made here.

#include <optional>
#include <string>

#include "analysis/two_port.h"
#include "app/measurement.h"
#include "base/message.h"
#include "base/result.h"
#include "base/timestamp.h"
#include "files/network_file.h"
#include "touchstone/touchstone_layout.h"

namespace quorlin {

class CNetworkAnalyzer;

struct SaveRequest {
  int address = 16;
  MeasurePlan plan;
  std::string path;
  // The file's type; nullopt: the path's name says (.csv, .cti, .citi), and
  // Touchstone when it says none.
  std::optional<NetworkFileType> fileType;
  Timestamp timestamp;  // names the file's date line
  std::string userInfo = "I'm lazy";
  TouchstoneOptions layout;
  // Comment lines with the analyzer's settings, the bus and the time (the
  // switch states are read for them); a CSV table has comment lines only then.
  bool fullHeader = false;
  std::string busName;  // for the full header
  // Never replace a file: path, or the first free NAME_2.s2p, NAME_3.s2p,
  // ..., which path then names.
  bool freshName = false;
};

// Whether the request's file can be written, found before the first bus
// call rather than after four sweeps: "error opening file: PATH: REASON".
Result<void> CheckSavePath(const SaveRequest& request);

enum class SaveResult {
  kNotMeasured,  // the open, the readout or the read failed: no file written
  kCancelled,    // a stop came before the file was begun: no file written
  kWriteFailed,  // measured, but the file could not be written
  kWritten,
};

struct SaveOutcome {
  SaveResult result = SaveResult::kNotMeasured;
  std::string path;                    // the file named or written
  std::optional<TwoPort> measurement;  // what the file holds, once written
  // "wrote PATH (N points)", "measurement failed: no file written",
  // "measurement cancelled: no file written", "error writing PATH".
  std::string line;
};

// MeasureAllFourSparams, then the file, only when the measurement is whole:
// traces from a failed read may mix old and new data and would pass, under a
// new date, for a measurement. A failure ends with "measurement failed: no
// file written" on sink; a sweep whose stop is not above its start, or whose
// start is below 0 Hz, with "measurement failed: the sweep is not an
// increasing frequency range (start S Hz, stop T Hz)"; a stop with
// "measurement cancelled: no file written". Once the file is begun it is
// finished: a stop then comes too late.
SaveOutcome MeasureAndSaveS2p(CNetworkAnalyzer& analyzer, const SaveRequest& request, const MessageSink& sink,
                              Job* job = nullptr);
inline constexpr char kMeasurementCancelled[] = "measurement cancelled: no file written";
inline constexpr char kMeasurementFailed[] = "measurement failed: no file written";

}  // namespace quorlin
