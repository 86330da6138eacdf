// plot: a picture of a Touchstone file, drawn without a display.

#include "cli/commands.h"

#ifdef QUORLIN_HAVE_PLOT

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/option_table.h"
#include "cli/plot_module_loader.h"

namespace quorlin::cli {

namespace {

// "WxH", both positive integers.
void ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) throw UsageError{"--size must be WIDTHxHEIGHT, not \"" + text + "\""};
  width = ParseInt(std::string_view(text).substr(0, x), "the width");
  height = ParseInt(std::string_view(text).substr(x + 1), "the height");
  if (width < 1 || height < 1) throw UsageError{"--size needs a positive width and height, not \"" + text + "\""};
  if (std::min(width, height) < plot::kMinPictureSide || std::max(width, height) > plot::kMaxPictureSide)
    throw UsageError{"picture size " + text + " outside " + std::to_string(plot::kMinPictureSide) + " to " +
                     std::to_string(plot::kMaxPictureSide)};
}

// The reason may quote the file it read.
void PrintPlotFailure(void* /*context*/, const char* reason) { PrintLine(stderr, std::string("quorlin-cli: ") + reason); }

void PrintDrawn(void* /*context*/, const char* path) { PrintLine(stdout, std::string("drew ") + path); }

}  // namespace

int RunPlot(CliSession* /*session*/, const std::vector<std::string>& args) {
  int width = 1000;
  int height = 750;
  auto [input, output] =
      ParseInOutFiles(args, "OUT.png|svg|pdf",
                      {Value({"--size"}, [&](const std::string& size) { ParseSize(size, width, height); })},
                      OutputNeeded::kNo);
  // Without -o the picture goes beside the input, under its name, and
  // never over a file that is there: NAME_2.png and on, as measure's names.
  const bool freshName = output.empty();
  if (freshName) output = std::filesystem::path(input).replace_extension(".png").string();

  const Result<const QuorlinPlotModule*> module = LoadPlotModule();
  if (!module) {
    PrintPlotFailure(nullptr, module.failure().text.c_str());
    return kExitFailure;
  }
  if (const Result<void> known = PictureTypeKnown(**module, output); !known) throw UsageError{known.failure().text};
  return (*module)->drawTouchstoneFile(input.c_str(), output.c_str(), freshName ? 1 : 0, width, height, &PrintDrawn,
                                       &PrintPlotFailure, nullptr)
             ? kExitOk
             : kExitFailure;
}

}  // namespace quorlin::cli

#else  // no plots in this build

namespace quorlin::cli {

int RunPlot(CliSession* /*session*/, const std::vector<std::string>& /*args*/) {
  throw UsageError{std::string(kNoPlots) + ": plot is not available"};
}

}  // namespace quorlin::cli

#endif  // QUORLIN_HAVE_PLOT
