// measure: the four S-parameters into a Touchstone file, once or in a series.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/measurement.h"
#include "app/save_measurement.h"
#include "base/file_path.h"
#include "cli/commands.h"
#include "cli/option_table.h"
#include "cli/touchstone_args.h"
#include "touchstone/file_replace.h"
#include "touchstone/s2p_writer.h"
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
  return module.drawMeasurement(&m, plotPath.c_str(), 1000, 750, &ReportDrawFailure, &session) != 0;
}
#endif

// NAME.s2p -> NAME_001.s2p for run 1 of a series.
std::string SeriesName(const std::string& path, int run) {
  const std::filesystem::path p = PathFromUtf8(path);
  char number[16];
  std::snprintf(number, sizeof number, "_%03d", run);
  const std::filesystem::path named =
      p.parent_path() / (p.stem().native() + PathFromUtf8(number).native() + p.extension().native());
  return Utf8FromPath(named);
}

struct MeasureArgs {
  SaveRequest request;
  bool form5 = false;
  bool displaySettings = false;
  std::string plotPath;
  int repeat = 0;  // 0: one file under the name as given
  double intervalS = 0;
};

MeasureArgs ParseMeasureArgs(const std::vector<std::string>& args, const Timestamp& timestamp) {
  MeasureArgs m;
  SaveRequest& r = m.request;
  r.timestamp = timestamp;
  r.path = MakeDefaultS2pName(timestamp);
  // A default name never replaces a file: the next free NAME_2.s2p is taken instead.
  r.freshName = true;
  r.userInfo = "I'm lazy";
  bool haveInterval = false;
  OptionTable options = TouchstoneLayoutOptions(r.layout);
  options.insert(
      options.end(),
      {
          OutputFile([&r](const std::string& path) {
            r.path = path;
            r.freshName = false;
          }),
          Value({"--user-info"}, [&r](const std::string& text) { r.userInfo = text; }),
          Flag({"--form5"}, [&m] { m.form5 = true; }),
          Flag({"--display-settings"}, [&m] { m.displaySettings = true; }),
          Value({"--header"},
                [&r](const std::string& value) {
                  if (value != "full" && value != "plain")
                    throw UsageError{"--header must be plain or full, not \"" + value + "\""};
                  r.fullHeader = value == "full";
                }),
          Value({"--plot"},
                [&m](const std::string& path) {
                  m.plotPath = path;
#ifndef QUORLIN_HAVE_PLOT
                  throw UsageError{std::string(kNoPlots) + ": --plot is not available"};
#endif
                }),
          Value({"--channel"},
                [&r](const std::string& value) {
                  r.plan.channel = ParseInt(value, "the channel");
                  if (r.plan.channel != 1 && r.plan.channel != 2) throw UsageError{"the channel must be 1 or 2"};
                }),
          Value({"--points"},
                [&r](const std::string& value) { r.plan.sweep.points = ParseInt(value, "the point count"); }),
          Value({"--start"},
                [&r](const std::string& value) { r.plan.sweep.startHz = ParseFrequency(value, "the start"); }),
          Value({"--stop"},
                [&r](const std::string& value) { r.plan.sweep.stopHz = ParseFrequency(value, "the stop"); }),
          Value({"--repeat"},
                [&m](const std::string& value) {
                  m.repeat = ParseInt(value, "the repeat count");
                  if (m.repeat < 1 || m.repeat > 100000)
                    throw UsageError{"the repeat count must lie in 1 to 100000"};
                }),
          Value({"--interval"},
                [&m, &haveInterval](const std::string& value) {
                  m.intervalS = ParseDouble(value, "the interval");
                  if (!(m.intervalS >= 0 && m.intervalS <= 1e6))
                    throw UsageError{"the interval must lie in 0 to 1000000 s"};
                  haveInterval = true;
                }),
      });
  ParseOptions(options, args);
  if (const std::string error = PortCountNameError(r.path, 2); !error.empty()) throw UsageError{error};
  // Nothing reaches the analyzer with a sweep it would not take.
  if (const std::string error = SweepSetupError(r.plan.sweep); !error.empty()) throw UsageError{error};
  if (haveInterval && m.repeat == 0) throw UsageError{"--interval needs --repeat"};
  if (m.repeat > 0 && !m.plotPath.empty()) throw UsageError{"--plot draws one measurement: not with --repeat"};
  if (m.repeat > 0 && r.path == kStandardOutputPath) throw UsageError{"-o - writes one file: not with --repeat"};
  // A device, a folder or standard output has no numbered siblings:
  // /dev/stdout_001 would be a new file in /dev.
  std::error_code ec;
  const std::filesystem::path output = PathFromUtf8(r.path);
  if (m.repeat > 0 && ((std::filesystem::exists(output, ec) && !std::filesystem::is_regular_file(output, ec)) ||
                       IsStandardOutput(r.path)))
    throw UsageError{"-o " + r.path + " is not a file: --repeat writes numbered files"};
  return m;
}

}  // namespace

int RunMeasure(CliSession* session, const std::vector<std::string>& args) {
  // One timestamp names the file and dates its header.
  MeasureArgs m = ParseMeasureArgs(args, LocalNow());
  SaveRequest& request = m.request;
  request.address = session->address();
  request.busName = session->busName();

#ifdef QUORLIN_HAVE_PLOT
  // Refused before the analyzer is touched, not after a whole measurement.
  const QuorlinPlotModule* module = nullptr;
  if (!m.plotPath.empty()) {
    std::string error;
    module = LoadPlotModule(error);
    if (!module) {
      session->Fail("quorlin-cli: " + error);
      return session->ExitStatus();
    }
    if (!PictureTypeKnown(*module, m.plotPath, error)) throw UsageError{error};
  }
#endif
  if (!m.plotPath.empty() && SameFile(request.path, m.plotPath))
    throw UsageError{"the picture would overwrite the Touchstone file: " + m.plotPath};
  // A file that cannot be written is found now, not after four sweeps.
  const std::string firstPath = m.repeat == 0 ? request.path : SeriesName(request.path, 1);
  if (const int err = request.freshName ? CheckCreatableBeside(firstPath) : CheckWritable(firstPath); err != 0) {
    session->Fail("error opening file: " + firstPath + ": " + ErrorText(err));
    return session->ExitStatus();
  }
  if (IsStandardOutput(request.path)) session->SendReportsToStderr();
  std::FILE* news = session->reportStream();

  CNetworkAnalyzer& analyzer = session->analyzer();
  analyzer.displaySettings = m.displaySettings;
  analyzer.useForm5 = m.form5;
  if (m.repeat == 0) {
    const SaveResult saved = MeasureAndSaveS2p(analyzer, request, session->sink(), &session->job());
    if (saved == SaveResult::kCancelled) return kExitInterrupted;
    if (saved != SaveResult::kWritten) return session->ExitStatus();
    session->ForgetStop();  // the file is whole: the measurement is done
    session->EndProgress();
    std::fprintf(news, "wrote %s (%d points)\n", request.path.c_str(), analyzer.numPoints);
    std::fflush(news);
#ifdef QUORLIN_HAVE_PLOT
    const std::string title =
        request.path == kStandardOutputPath ? MakeDefaultS2pName(request.timestamp) : request.path;
    if (module && PlotMeasurement(*module, *session, title, request.userInfo, m.plotPath))
      std::fprintf(news, "drew %s\n", m.plotPath.c_str());
#endif
    return session->ExitStatus();
  }

  const gpib::StopSignal& stop = session->stopSignal();
  const std::string baseName = request.path;
  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(m.intervalS));
  auto runStart = std::chrono::steady_clock::now();
  int written = 0;
  for (int run = 1; run <= m.repeat; ++run) {
    if (run > 1) {
      // The interval runs from start to start, as a logger's does.
      runStart += interval;
      if (!stop.WaitUntil(runStart)) break;
      runStart = std::max(runStart, std::chrono::steady_clock::now());
      request.timestamp = LocalNow();
      // The sweep stays as the first run set it.
      request.plan.sweep = {};
    }
    request.path = SeriesName(baseName, run);
    session->RestartJob();
    if (MeasureAndSaveS2p(analyzer, request, session->sink(), &session->job()) == SaveResult::kWritten) {
      ++written;
      session->EndProgress();
      std::fprintf(news, "wrote %s (%d points)\n", request.path.c_str(), analyzer.numPoints);
      std::fflush(news);
    }
    if (stop.requested()) break;
  }
  if (stop.requested()) {
    session->EndProgress();
    std::fprintf(stderr, "stopped: %d of %d files written\n", written, m.repeat);
    return kExitInterrupted;
  }
  return session->ExitStatus();
}

}  // namespace quorlin::cli
