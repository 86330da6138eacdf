/*
 * Makes a picture's title and comment line, from a measurement's path and user info or from a
 * network file's comment lines. Both ways title it with the last component of the path.
 */
#include "plot/plot_caption.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/text.h"

namespace quorlin::plot {

namespace {

std::string TrimLeft(const std::string& text) { return std::string(TrimLeadingBlanks(text, BlankSet(" \t"))); }

bool HasWordCharacters(const std::string& text) {
  // isalnum is undefined for negative values, hence unsigned char.
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

PlotCaption MeasurementCaption(const std::string& s2pPath, std::string_view userInfo) {
  return {std::filesystem::path(s2pPath).filename().string(), "User Info: " + std::string(userInfo)};
}

PlotCaption FileCaption(const std::vector<std::string>& comments, const std::string& path) {
  PlotCaption plot;
  plot.title = std::filesystem::path(path).filename().string();

  // A User Info line wins wherever it stands, so the whole list is searched before the fallback
  // starts.
  for (const std::string& comment : comments) {
    const std::string text = TrimLeft(comment);
    if (text.rfind("User Info:", 0) == 0) {
      plot.comment = text;
      return plot;
    }
  }
  for (const std::string& comment : comments) {
    if (HasWordCharacters(comment)) {
      plot.comment = TrimLeft(comment);
      break;
    }
  }
  return plot;
}

}  // namespace quorlin::plot
