// measure: the four S-parameters into a Touchstone file.

#include <cstdio>

#include "app/measurement.h"
#include "cli/commands.h"
#include "cli/stop_on_signal.h"
#include "touchstone/s2p_writer.h"
#include "app/save_measurement.h"
#include "touchstone/timestamp.h"

#ifdef QUORLIN_HAVE_PLOT
#include <vector>

#include "cli/plot_module_loader.h"
#endif

namespace quorlin::cli {

namespace {

#ifdef QUORLIN_HAVE_PLOT
struct DrawFailure {
  CliSession* session;
  const std::string* plotPath;
};

void ReportDrawFailure(void* context, const char* reason) {
  const DrawFailure& f = *static_cast<const DrawFailure*>(context);
  f.session->Fail("error drawing " + *f.plotPath + ": " + reason);
}

// Keeps the reason: nothing may unwind through the module's frames.
void KeepReason(void* context, const char* reason) { *static_cast<std::string*>(context) = reason; }

// Draws what was just written; false after telling the user why not.
bool PlotMeasurement(const QuorlinPlotModule& module, CliSession& session, const std::string& s2pPath,
                     const std::string& userInfo, const std::string& plotPath) {
  const TwoPortData data = TwoPortDataOf(session.analyzer());
  const std::size_t points = data.numPoints > 0 ? static_cast<std::size_t>(data.numPoints) : 0;
  std::vector<QuorlinPlotSample> traces[4];
  QuorlinPlotMeasurement m{points, data.frequencies, {}, s2pPath.c_str(), userInfo.c_str()};
  for (int s = 0; s < 4; ++s) {
    if (!data.sparams[s]) continue;
    for (std::size_t i = 0; i < points; ++i) traces[s].push_back({data.sparams[s][i].real, data.sparams[s][i].imag});
    m.sparams[s] = traces[s].data();
  }
  DrawFailure failure{&session, &plotPath};
  return module.drawMeasurement(&m, plotPath.c_str(), 1000, 750, &ReportDrawFailure, &failure) != 0;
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
#ifndef QUORLIN_HAVE_PLOT
      throw UsageError{std::string(kNoPlots) + ": --plot is not available"};
#endif
    } else if (arg == "--channel") {
      channel = ParseInt(TakeValue(args, i, arg), "the channel");
      if (channel != 1 && channel != 2) throw UsageError{"the channel must be 1 or 2"};
    } else {
      RefuseArgument(arg);
    }
  }

#ifdef QUORLIN_HAVE_PLOT
  // Refused before the analyzer is touched, not after a whole measurement.
  const QuorlinPlotModule* module = nullptr;
  if (!plotPath.empty()) {
    std::string error;
    module = LoadPlotModule(error);
    if (!module) {
      session->Fail("quorlin-cli: " + error);
      return session->ExitStatus();
    }
    if (!module->pictureTypeKnown(plotPath.c_str(), &KeepReason, &error)) throw UsageError{error};
  }
#endif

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
  if (module && PlotMeasurement(*module, *session, path, userInfo, plotPath))
    std::printf("drew %s\n", plotPath.c_str());
#endif
  return session->ExitStatus();
}

}  // namespace quorlin::cli
