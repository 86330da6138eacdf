#pragma once
// A measurement just taken, as the plots take it.

#include <string>
#include <string_view>

#include "plot/plot_data.h"
#include "touchstone/s2p_writer.h"

namespace quorlin::plot {

PlotData PlotDataFromTwoPort(const TwoPortData& data, const std::string& title, const std::string& comment);

// A measurement as filed at s2pPath: titled with the file's name, and
// commented with its User Info line as a plot of that file would show it.
PlotData PlotDataFromMeasurement(const TwoPortData& data, const std::string& s2pPath, std::string_view userInfo);

}  // namespace quorlin::plot
