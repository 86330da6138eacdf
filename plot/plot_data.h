#pragma once
// One measurement as the plots take it, whatever it was read from.

#include <string>
#include <vector>

#include "analysis/complex.h"
#include "analysis/sparams.h"

namespace quorlin::plot {

struct PlotData {
  std::string title;    // usually the file name
  std::string comment;  // the user-info line; may be empty
  int ports = 2;        // 1 or 2
  std::vector<double> frequencies;  // Hz
  // S11, S21, S12, S22 in this order, rectangular; a one-port fills s[0]
  // only. A trace shorter than frequencies is drawn over its own length.
  std::vector<Complex> s[kSparamCount];  // indexed by SparamIndex
};

}  // namespace quorlin::plot
