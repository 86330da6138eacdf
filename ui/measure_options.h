#pragma once
// The "More options..." fields as the user left them, and what they mean
// for a measurement: the same sweep set-up, file layout, header and series
// the command line's measure options give. Plain values, no widgets.

#include <string>

#include "analyzer/sweep_setup.h"
#include "app/measurement_series.h"
#include "base/result.h"
#include "touchstone/touchstone_layout.h"

namespace quorlin::ui {

struct OptionFields {
  // As typed; empty: as the analyzer is set.
  std::string points;
  std::string start;        // "800MHz", "1.2e9"
  std::string stop;
  std::string ifBandwidth;  // "1kHz"
  int averaging = 0;        // the factor; 0: as the analyzer is set
  TouchstoneOptions layout;  // the default is the measurement file's own
  bool fullHeader = false;
  int seriesRuns = 1;  // 1: one file under the name chosen
  double intervalS = 0;

  bool operator==(const OptionFields&) const = default;
};

struct MeasureOptions {
  SweepSetup sweep;
  TouchstoneOptions layout;
  bool fullHeader = false;
  SeriesPlan series;
};

// The options, or the first field the analyzer would not take, worded as
// the command line words it ("the start must be a frequency such as 300kHz
// or 1.5GHz, not \"abc\"", "the point count must lie in 3 to 1601, not 2").
Result<MeasureOptions> ParseOptionFields(const OptionFields& fields);

}  // namespace quorlin::ui
