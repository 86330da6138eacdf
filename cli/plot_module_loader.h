#pragma once
// Finds and loads the plot module the first time a command draws, so the
// commands that do not draw never map Qt.

#include <string>

#include "base/result.h"
#include "plot/plot_module.h"

namespace quorlin::cli {

// The module beside this program (a build tree) or at its installed place
// relative to the program's own file, so a moved installation still finds
// it. Loaded once and kept for the process's life. Refused with the reason
// as the failure's text ("cannot draw: ...", naming the module and the
// loader's reason).
Result<const QuorlinPlotModule*> LoadPlotModule();

// The module's pictureTypeKnown, its reason as the failure's text.
Result<void> PictureTypeKnown(const QuorlinPlotModule& module, const std::string& outPath);

}  // namespace quorlin::cli
