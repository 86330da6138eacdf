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
#include <vector>

#include "cli/plot_module_loader.h"
#endif

namespace quorlin::cli {

namespace {

#ifdef QUORLIN_HAVE_PLOT
// The reasons name the picture themselves ("cannot write PATH: REASON").
void ReportDrawFailure(void* context, const char* reason) { static_cast<CliSession*>(context)->Fail(reason); }

// Draws what was just written, titled with its name; false after telling the user why not.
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
  return module.drawMeasurement(&m, plotPath.c_str(), 1000, 750, &ReportDrawFailure, &session) != 0;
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
    if (!PictureTypeKnown(*module, plotPath, error)) throw UsageError{error};
  }
#endif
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
  if (module && PlotMeasurement(*module, *session, title, userInfo, plotPath))
    std::fprintf(news, "drew %s\n", plotPath.c_str());
#endif
  return session->ExitStatus();
}

}  // namespace quorlin::cli
