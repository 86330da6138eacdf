#pragma once
// A measurement just taken, as the plots take it.

#include <string>

#include "plot/plot_data.h"
#include "touchstone/s2p_writer.h"

namespace quorlin::plot {

PlotData PlotDataFromTwoPort(const TwoPortData& data, const std::string& title, const std::string& comment);

}  // namespace quorlin::plot
