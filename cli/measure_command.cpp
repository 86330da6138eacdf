// measure: the four S-parameters into a Touchstone file (or a CSV table or a
// CITIfile), once or in a series.

#include <cstdio>
#include <filesystem>

#include "app/measurement.h"
#include "app/measurement_series.h"
#include "app/save_measurement.h"
#include "base/file_path.h"
#include "base/file_replace.h"
#include "base/timestamp.h"
#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/option_table.h"
#include "cli/touchstone_args.h"
#include "touchstone/s2p_writer.h"

#ifdef QUORLIN_HAVE_PLOT
#include "cli/plot_module_loader.h"
#endif

namespace quorlin::cli {

namespace {

#ifdef QUORLIN_HAVE_PLOT
// The reasons name the picture themselves ("cannot write PATH: REASON").
void ReportDrawFailure(void* context, const char* reason) { static_cast<CliSession*>(context)->Fail(reason); }

// Draws what was just written; false after telling the user why not.
bool PlotMeasurement(const QuorlinPlotModule& module, CliSession& session, const TwoPort& measurement,
                     const std::string& s2pPath, const std::string& userInfo, const std::string& plotPath) {
  // The view must outlive the draw call, because what get() returns is taken from it.
  const plot::ModuleMeasurement view(measurement, s2pPath, userInfo);
  // The module reports success as a nonzero int. The session travels as the untyped context and
  // comes back to ReportDrawFailure, which casts it to CliSession again, so the two must agree on
  // that type.
  return module.drawMeasurement(view.get(), plotPath.c_str(), 1000, 750, &ReportDrawFailure, &session) != 0;
}
#endif

// What the command line gave, before it is joined with the session. form5 and displaySettings wait
// here until RunMeasure turns them into the plan's format and report.
struct MeasureArgs {
  SaveRequest request;
  bool form5 = false;
  bool displaySettings = false;
  std::string plotPath;
  int repeat = 0;  // 0: one file under the name as given
  double intervalS = 0;
};

// The option rows write straight into m through references, in the order the user typed them.
// Checks that involve more than one option therefore come after ParseOptions, so that the order of
// the arguments does not matter.
MeasureArgs ParseMeasureArgs(const std::vector<std::string>& args, const Timestamp& timestamp) {
  MeasureArgs m;
  SaveRequest& r = m.request;
  r.timestamp = timestamp;
  r.path = MakeDefaultS2pName(timestamp);
  // A default name never replaces a file: the next free NAME_2.s2p is taken instead.
  r.freshName = true;
  r.userInfo = "I'm lazy";
  // Zero is a valid interval, so intervalS alone cannot tell whether --interval was given.
  bool haveInterval = false;
  LayoutGiven layoutGiven;
  OptionTable options = TouchstoneLayoutOptions(r.layout, r.fileType, layoutGiven);
  options.insert(
      options.end(),
      {
          OutputFile([&r](const std::string& path) {
            r.path = path;
            // A name the user gave is taken as it stands: this also switches off the change of
            // extension after parsing.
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
                  // The row stays in the table without plot support, so the user reads this reason
                  // instead of an unknown-argument error.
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
          Value({"--ifbw"},
                [&r](const std::string& value) {
                  r.plan.sweep.ifBandwidthHz = ParseFrequency(value, "the IF bandwidth");
                }),
          Value({"--average"},
                [&r](const std::string& value) {
                  r.plan.sweep.averagingFactor = ParseInt(value, "the averaging factor");
                }),
          Value({"--repeat"},
                [&m](const std::string& value) {
                  m.repeat = ParseInt(value, "the repeat count");
                  // Because a typed 0 is refused here, m.repeat == 0 can later stand for "no
                  // --repeat".
                  if (m.repeat < 1 || m.repeat > kMaxSeriesRuns)
                    throw UsageError{"the repeat count must lie in 1 to " + std::to_string(kMaxSeriesRuns)};
                }),
          Value({"--interval"},
                [&m, &haveInterval](const std::string& value) {
                  m.intervalS = ParseDouble(value, "the interval");
                  // Written as a negated range so that a NaN is refused too: both comparisons are
                  // false for it, whereas testing for < 0 or > the maximum would let it through.
                  if (!(m.intervalS >= 0 && m.intervalS <= kMaxSeriesIntervalS))
                    throw UsageError{"the interval must lie in 0 to 1000000 s"};
                  haveInterval = true;
                }),
      });
  ParseOptions(options, args);
  // The default name takes the extension of the type asked for.
  if (r.freshName && r.fileType && *r.fileType != NetworkFileType::kTouchstone)
    r.path = Utf8FromPath(PathFromUtf8(r.path).replace_extension(*r.fileType == NetworkFileType::kCsv ? ".csv" : ".cti"));
  // Needs the final path, so it follows the change of extension: with CSV asked for and no -o, the
  // name passed here already ends in .csv.
  r.fileType = ChooseFileType(r.path, r.fileType, r.layout, layoutGiven);
  if (const Result<void> ports = CheckPortCountName(r.path, 2); !ports) throw UsageError{ports.failure().text};
  // Nothing reaches the analyzer with a sweep it would not take.
  if (const Result<void> sweep = CheckSweepSetup(r.plan.sweep); !sweep) throw UsageError{sweep.failure().text};
  // Even --interval 0 is refused without --repeat, since the flag counts and not the value.
  if (haveInterval && m.repeat == 0) throw UsageError{"--interval needs --repeat"};
  if (m.repeat > 0 && !m.plotPath.empty()) throw UsageError{"--plot draws one measurement: not with --repeat"};
  if (m.repeat > 0 && r.path == kStandardOutputPath) throw UsageError{"-o - writes one file: not with --repeat"};
  // A device, a folder or standard output has no numbered siblings:
  // /dev/stdout_001 would be a new file in /dev.
  std::error_code ec;
  const std::filesystem::path output = PathFromUtf8(r.path);
  // A name that does not exist yet passes, and so does one whose state cannot be read, as exists()
  // then returns false. The IsStandardOutput test is still needed after the file type test: with
  // stdout redirected to a regular file, /dev/stdout resolves to that file and looks like an
  // ordinary output.
  if (m.repeat > 0 && ((std::filesystem::exists(output, ec) && !std::filesystem::is_regular_file(output, ec)) ||
                       IsStandardOutput(r.path)))
    throw UsageError{"-o " + r.path + " is not a file: --repeat writes numbered files"};
  return m;
}

}  // namespace

// Everything that can be refused from the arguments, the plot module and the output path is
// checked first; only then does the measurement start, as one file or as a series. A mistake in
// the arguments leaves as UsageError, while other failures are told through the session and become
// its exit status.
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
    const Result<const QuorlinPlotModule*> loaded = LoadPlotModule();
    if (!loaded) {
      session->Fail("quorlin-cli: " + loaded.failure().text);
      return session->ExitStatus();
    }
    module = *loaded;
    // An unknown picture type is the user's mistake and throws, unlike a module that cannot be
    // loaded, which is reported as a failure above.
    if (const Result<void> known = PictureTypeKnown(*module, m.plotPath); !known)
      throw UsageError{known.failure().text};
  }
#endif
  // Stands outside the #ifdef because plotPath stays empty in a build without plots: there, --plot
  // has already thrown.
  if (!m.plotPath.empty() && SameFile(request.path, m.plotPath))
    throw UsageError{"the picture would overwrite the Touchstone file: " + m.plotPath};
  request.plan.format = m.form5 ? TraceFormat::kForm5 : TraceFormat::kForm4;
  request.plan.report = m.displaySettings ? ShowReport::kYes : ShowReport::kNo;
  // A series is checked by its own function because it writes numbered names and not request.path
  // itself.
  if (const Result<void> writable = m.repeat == 0 ? CheckSavePath(request) : CheckSeriesPath(request); !writable) {
    session->Fail(writable.failure().text);
    return session->ExitStatus();
  }
  // Must come before reportStream() is read: news keeps the stream it gets, and the report lines
  // would otherwise mix with the measurement data on stdout.
  if (IsStandardOutput(request.path)) session->SendReportsToStderr();
  std::FILE* news = session->reportStream();
  // Ends the progress line first, so the text does not land on it. The flush comes before
  // NoteWrite so that an error held back by buffering has shown itself by then.
  const auto tell = [session, news](const std::string& line) {
    session->EndProgress();
    WriteText(news, line + "\n");
    std::fflush(news);
    NoteWrite(news);
  };

  CNetworkAnalyzer& analyzer = session->analyzer();
  if (m.repeat == 0) {
    const SaveOutcome saved = MeasureAndSaveS2p(analyzer, request, session->sink(), &session->job());
    // Cancelling has an exit code of its own; any other result short of kWritten ends with the
    // session's status.
    if (saved.result == SaveResult::kCancelled) return kExitInterrupted;
    if (saved.result != SaveResult::kWritten) return session->ExitStatus();
    session->ForgetStop();  // the file is whole: the measurement is done
    tell(saved.line);
#ifdef QUORLIN_HAVE_PLOT
    // Uses saved.path and not request.path, since a default name may have become NAME_2.s2p. For
    // "-" there is no file name to show, so the default name of the same timestamp stands in.
    const std::string title = saved.path == kStandardOutputPath ? MakeDefaultS2pName(request.timestamp) : saved.path;
    // module is null unless --plot was given. A failed drawing leaves the measurement file in
    // place and only skips the "drew" line.
    if (module && PlotMeasurement(*module, *session, *saved.measurement, title, request.userInfo, m.plotPath))
      WriteText(news, "drew " + m.plotPath + "\n");
#endif
    return session->ExitStatus();
  }

  const gpib::StopSignal& stop = session->stopSignal();
  // The first callback restarts the session's job and hands out the new one, ignoring the run
  // number; the second prints the line of a saved file through tell.
  const SeriesOutcome series = MeasureSeries(
      analyzer, request, SeriesPlan{m.repeat, m.intervalS}, RealSeriesClock(stop), stop, session->sink(),
      [session](int) {
        session->RestartJob();
        return &session->job();
      },
      [&tell](const SaveOutcome& saved) { tell(saved.line); });
  // This line goes to stderr whatever news is, and the exit code matches that of a cancelled
  // single measurement.
  if (series.stopped) {
    session->EndProgress();
    WriteText(stderr, series.StoppedLine() + "\n");
    return kExitInterrupted;
  }
  return session->ExitStatus();
}

}  // namespace quorlin::cli
