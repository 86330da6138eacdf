#pragma once
// What a picture is titled with: the file's name and its user-info line.

#include <string>
#include <string_view>
#include <vector>

#include "plot/plot_renderer.h"

namespace quorlin::plot {

// A measurement as filed at s2pPath: titled with the file's name, and
// commented with its User Info line as a plot of that file would show it.
PlotCaption MeasurementCaption(const std::string& s2pPath, std::string_view userInfo);

// A network file's picture: title is the file name without its folder; the
// comment is the file's "User Info:" comment line, or else its first comment
// with any letters or digits in it, without the leading blanks (comments:
// the text of each comment line).
PlotCaption FileCaption(const std::vector<std::string>& comments, const std::string& path);

}  // namespace quorlin::plot
