/*
 * Turns a parsed Touchstone file into what the plots draw: title, port count, frequencies, up to
 * four traces and one comment line.
 */
#include "plot/plot_touchstone.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/text.h"

namespace quorlin::plot {

namespace {

std::string TrimLeft(const std::string& text) { return std::string(TrimLeadingBlanks(text, BlankSet(" \t"))); }

bool HasWordCharacters(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

PlotData PlotDataFromTouchstone(const TouchstoneData& data, const std::string& path) {
  PlotData plot;
  plot.title = std::filesystem::path(path).filename().string();
  // Any port count but 1 is plotted as 2, so a larger file gives at most its first four traces.
  plot.ports = data.ports == 1 ? 1 : 2;
  plot.frequencies = data.frequencies;
  const std::size_t traces = std::min<std::size_t>(data.sparams.size(), plot.ports == 1 ? 1 : 4);
  for (std::size_t k = 0; k < traces; ++k) plot.s[k] = data.sparams[k];

  for (const std::string& comment : data.comments) {
    const std::string text = TrimLeft(comment);
    if (text.rfind("User Info:", 0) == 0) {
      plot.comment = text;
      return plot;
    }
  }
  // Runs after the whole list was searched, so a late "User Info:" line beats an earlier plain
  // comment.
  for (const std::string& comment : data.comments) {
    if (HasWordCharacters(comment)) {
      plot.comment = TrimLeft(comment);
      break;
    }
  }
  return plot;
}

}  // namespace quorlin::plot
