#pragma once
// What a picture is titled with: the file's name and its user-info line.

#include <string>
#include <string_view>

#include "plot/plot_renderer.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::plot {

// A measurement as filed at s2pPath: titled with the file's name, and
// commented with its User Info line as a plot of that file would show it.
PlotCaption MeasurementCaption(const std::string& s2pPath, std::string_view userInfo);

// title is the file name without its folder; the comment is the file's
// "User Info:" comment line, or else its first comment with any letters or
// digits in it, without the leading blanks.
PlotCaption TouchstoneCaption(const TouchstoneData& data, const std::string& path);

}  // namespace quorlin::plot
