/*
 * Copies a measurement's arrays into a PlotData with two ports, which then holds its own samples.
 * PlotDataFromMeasurement only works out the title and comment and leaves the copying to
 * PlotDataFromTwoPort.
 */
#include "plot/plot_measurement.h"

#include <filesystem>

namespace quorlin::plot {

PlotData PlotDataFromTwoPort(const TwoPortData& data, const std::string& title, const std::string& comment) {
  PlotData plot;
  plot.title = title;
  plot.comment = comment;
  plot.ports = 2;
  // A negative count would turn into a huge size_t, so it becomes zero.
  const std::size_t points = data.numPoints > 0 ? static_cast<std::size_t>(data.numPoints) : 0;
  // A null array leaves its vector empty.
  if (data.frequencies) plot.frequencies.assign(data.frequencies, data.frequencies + points);
  for (int s = 0; s < kSparamCount; ++s)
    if (data.sparams[s]) plot.s[s].assign(data.sparams[s], data.sparams[s] + points);
  return plot;
}

PlotData PlotDataFromMeasurement(const TwoPortData& data, const std::string& s2pPath, std::string_view userInfo) {
  return PlotDataFromTwoPort(data, std::filesystem::path(s2pPath).filename().string(),
                             "User Info: " + std::string(userInfo));
}

}  // namespace quorlin::plot
