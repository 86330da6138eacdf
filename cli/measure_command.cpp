// measure: the four S-parameters into a Touchstone file.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "app/measurement.h"
#include "cli/commands.h"
#include "touchstone/file_replace.h"
#include "touchstone/s2p_writer.h"
#include "app/save_measurement.h"
#include "touchstone/timestamp.h"

#ifdef QUORLIN_HAVE_PLOT
#include "plot/offscreen_gui.h"
#include "plot/plot_measurement.h"
#include "plot/plot_renderer.h"
#endif

namespace quorlin::cli {

namespace {

#ifdef QUORLIN_HAVE_PLOT
// Draws what was just written, titled with its name; false after telling the user why not.
bool PlotMeasurement(CliSession& session, const std::string& title, const std::string& userInfo,
                     const std::string& plotPath) {
  plot::OffscreenGuiScope gui;
  if (!gui.ok()) {
    session.Fail("error drawing " + plotPath + ": no graphics application");
    return false;
  }
  std::string error;
  const plot::PlotData data = plot::PlotDataFromMeasurement(TwoPortDataOf(session.analyzer()), title, userInfo);
  if (plot::RenderPlot(data, plotPath, 1000, 750, error)) return true;
  session.Fail(error);
  return false;
}
#endif

// Whether path is where standard output already goes (/dev/stdout, or the
// file the shell redirected it to), so that nothing else may be printed there.
bool IsStandardOutput(const std::string& path) {
  if (path == kStandardOutputPath) return true;
  struct stat out {}, file {};
  return fstat(STDOUT_FILENO, &out) == 0 && stat(path.c_str(), &file) == 0 && out.st_dev == file.st_dev &&
         out.st_ino == file.st_ino;
}

}  // namespace

int RunMeasure(CliSession* session, const std::vector<std::string>& args) {
  // One timestamp names the file and dates its header.
  const Timestamp timestamp = LocalNow();
  std::string path = MakeDefaultS2pName(timestamp);
  bool defaultName = true;
  std::string userInfo = "I'm lazy";
  bool form5 = false;
  bool displaySettings = false;
  int channel = 1;
  std::string plotPath;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o" || arg == "--output") {
      path = TakeValue(args, i, arg);
      if (path.empty()) throw UsageError{"the output file name is empty"};
      defaultName = false;
    } else if (arg == "--user-info") {
      userInfo = TakeValue(args, i, arg);
    } else if (arg == "--form5") {
      form5 = true;
    } else if (arg == "--display-settings") {
      displaySettings = true;
    } else if (arg == "--plot") {
      plotPath = TakeValue(args, i, arg);
      // Refused before the analyzer is touched, not after a whole measurement.
#ifdef QUORLIN_HAVE_PLOT
      if (std::string error; !plot::PictureTypeKnown(plotPath, error)) throw UsageError{error};
#else
      throw UsageError{"this build draws no plots: --plot is not available"};
#endif
    } else if (arg == "--channel") {
      channel = ParseInt(TakeValue(args, i, arg), "the channel");
      if (channel != 1 && channel != 2) throw UsageError{"the channel must be 1 or 2"};
    } else {
      RefuseArgument(arg);
    }
  }

  if (!plotPath.empty() && SameFile(path, plotPath))
    throw UsageError{"the picture would overwrite the Touchstone file: " + plotPath};
  // A file that cannot be written is found now, not after four sweeps.
  if (const int err = defaultName ? CheckCreatableBeside(path) : CheckWritable(path); err != 0) {
    session->Fail("error opening file: " + path + ": " + ErrorText(err));
    return session->ExitStatus();
  }
  const bool toStdout = IsStandardOutput(path);
  if (toStdout) session->SendReportsToStderr();

  CNetworkAnalyzer& va = session->analyzer();
  va.displaySettings = displaySettings;
  va.useForm5 = form5;
  // A default name never replaces a file: the next free NAME_2.s2p is taken instead.
  const SaveResult saved =
      defaultName
          ? MeasureAndSaveFreshS2p(va, session->address(), channel, path, timestamp, userInfo, session->sink())
          : MeasureAndSaveS2p(va, session->address(), channel, path, timestamp, userInfo, session->sink());
  if (saved != SaveResult::kWritten) return session->ExitStatus();
  std::FILE* news = session->reportStream();
  std::fprintf(news, "wrote %s (%d points)\n", path.c_str(), va.numPoints);
  std::fflush(news);
#ifdef QUORLIN_HAVE_PLOT
  const std::string title = path == kStandardOutputPath ? MakeDefaultS2pName(timestamp) : path;
  if (!plotPath.empty() && PlotMeasurement(*session, title, userInfo, plotPath))
    std::fprintf(news, "drew %s\n", plotPath.c_str());
#endif
  return session->ExitStatus();
}

}  // namespace quorlin::cli
