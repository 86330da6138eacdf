#pragma once
// Finds and loads the plot module the first time a command draws, so the
// commands that do not draw never map Qt.

#include <string>

#include "plot/plot_module.h"

namespace quorlin::cli {

// The module beside this program (a build tree) or at its installed place
// relative to the program's own file, so a moved installation still finds
// it. Loaded once and kept for the process's life. Null with the reason in
// error ("cannot draw: ...", naming the module and the loader's reason).
const QuorlinPlotModule* LoadPlotModule(std::string& error);

// The module's pictureTypeKnown: false with the reason in error.
bool PictureTypeKnown(const QuorlinPlotModule& module, const std::string& outPath, std::string& error);

}  // namespace quorlin::cli
