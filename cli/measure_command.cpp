// measure: the four S-parameters into a Touchstone file.

#include <cstdio>

#include "app/measurement.h"
#include "cli/commands.h"
#include "cli/stop_on_signal.h"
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
// Draws what was just written; false after telling the user why not.
bool PlotMeasurement(CliSession& session, const std::string& s2pPath, const std::string& userInfo,
                     const std::string& plotPath) {
  plot::OffscreenGuiScope gui;
  std::string error;
  const plot::PlotData data = plot::PlotDataFromMeasurement(TwoPortDataOf(session.analyzer()), s2pPath, userInfo);
  if (gui.ok() && plot::RenderPlot(data, plotPath, 1000, 750, error)) return true;
  session.Fail("error drawing " + plotPath + ": " + (gui.ok() ? error : "no graphics application"));
  return false;
}
#endif

}  // namespace

int RunMeasure(CliSession* session, const std::vector<std::string>& args) {
  // One timestamp names the file and dates its header.
  const Timestamp timestamp = LocalNow();
  std::string path = MakeDefaultS2pName(timestamp);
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

  CNetworkAnalyzer& va = session->analyzer();
  va.displaySettings = displaySettings;
  va.useForm5 = form5;
  const SaveResult saved =
      MeasureAndSaveS2p(va, session->address(), channel, path, timestamp, userInfo, session->sink(), &session->job());
  if (saved == SaveResult::kCancelled) return kExitStopped;
  if (saved != SaveResult::kWritten) return session->ExitStatus();
  session->ForgetStop();  // the file is whole: the measurement is done
  session->EndProgress();
  std::printf("wrote %s (%d points)\n", path.c_str(), va.numPoints);
#ifdef QUORLIN_HAVE_PLOT
  if (!plotPath.empty() && PlotMeasurement(*session, path, userInfo, plotPath))
    std::printf("drew %s\n", plotPath.c_str());
#endif
  return session->ExitStatus();
}

}  // namespace quorlin::cli
