// plot: a picture of a Touchstone file, drawn without a display.

#include "cli/commands.h"

#ifdef QUORLIN_HAVE_PLOT

#include <cstdio>

#include "plot/offscreen_gui.h"
#include "plot/plot_renderer.h"
#include "plot/plot_touchstone.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::cli {

namespace {

// "WxH", both positive integers.
void ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) throw UsageError{"--size must be WIDTHxHEIGHT, not \"" + text + "\""};
  width = ParseInt(std::string_view(text).substr(0, x), "the width");
  height = ParseInt(std::string_view(text).substr(x + 1), "the height");
  if (width < 1 || height < 1) throw UsageError{"--size needs a positive width and height, not \"" + text + "\""};
  if (std::string error; !plot::PictureSizeValid(width, height, error)) throw UsageError{error};
}

}  // namespace

int RunPlot(CliSession* /*session*/, const std::vector<std::string>& args) {
  std::string input;
  std::string output;
  int width = 1000;
  int height = 750;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o") {
      output = TakeValue(args, i, arg);
    } else if (arg == "--size") {
      ParseSize(TakeValue(args, i, arg), width, height);
    } else if (!arg.empty() && arg[0] == '-') {
      throw UsageError{"unknown option \"" + arg + "\""};
    } else if (input.empty()) {
      input = arg;
    } else {
      RefuseArgument(arg);
    }
  }
  if (input.empty()) throw UsageError{"no Touchstone file given"};
  if (output.empty()) throw UsageError{"no output file given (-o OUT.png|svg|pdf)"};
  if (std::string error; !plot::PictureTypeKnown(output, error)) throw UsageError{error};

  const TouchstoneResult read = ReadTouchstoneFile(input);
  if (!read) {
    PrintLine(stderr, "quorlin-cli: " + read.error);
    return kExitFailure;
  }
  plot::OffscreenGuiScope gui;
  if (!gui.ok()) {
    std::fprintf(stderr, "quorlin-cli: cannot draw: no graphics application\n");
    return kExitFailure;
  }
  std::string error;
  if (!plot::RenderPlot(plot::PlotDataFromTouchstone(*read.data, input), output, width, height, error)) {
    std::fprintf(stderr, "quorlin-cli: %s\n", error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace quorlin::cli

#endif  // QUORLIN_HAVE_PLOT
