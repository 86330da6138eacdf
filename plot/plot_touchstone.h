#pragma once
// A Touchstone file's contents as the plots take them.

#include <string>

#include "plot/plot_data.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::plot {

// title is the file name without its folder; the comment is the file's
// "User Info:" comment line, or else its first comment with any letters or
// digits in it, without the leading blanks.
PlotData PlotDataFromTouchstone(const TouchstoneData& data, const std::string& path);

}  // namespace quorlin::plot
