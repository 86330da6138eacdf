#pragma once
// The configuration report: the text the dialog's "Display settings" and
// the command line's settings show. Here, beside the driver, because both
// the driver's GetConfig and the use cases in app/ show it.

#include <string>

#include "analysis/two_port.h"

namespace quorlin {

// One line each: "IDN string = ...", "points = 201", "start freq = ...",
// "stop freq = ...", "sweeptime = ...", "span = ...", "Ref pos= ..., val =
// ...", "averaging = 16", "smoothing = ..."; values with six decimals, the
// point count and averaging factor as whole numbers. The identification is
// shown as it came, with the line feed it may end in.
std::string FormatConfigReport(const ConfigReadout& readout);

}  // namespace quorlin
