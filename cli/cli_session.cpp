/*
 * Sets up and tears down what a command runs with, prints its messages and parses its arguments.
 * Open connects the parts in order of need: bus, stop signals, progress line, job, message sink,
 * and last the analyzer driver that reports through that sink. Failures from the driver and from
 * the commands meet in Fail, whose list decides the exit status. Text meant for the user passes
 * through PrintLine, which escapes it and records write errors. The parsers throw UsageError
 * instead of returning a failure.
 */
#include "cli/cli_session.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/file_replace.h"
#include "base/frequency_text.h"
#include "base/shown_text.h"
#include "base/text.h"
#include "base/whole_number.h"
#include "cli/checked_output.h"
#include "cli/stop_on_signal.h"

namespace quorlin::cli {

// Each step uses what the earlier ones stored in the session, so the order matters: the job needs
// the bus's stop, the progress line and the ticker, and the analyzer needs the bus and the sink.
Result<std::unique_ptr<CliSession>> CliSession::Open(const GlobalOptions& options) {
  // The constructor is private, which make_unique cannot reach, hence the plain new.
  std::unique_ptr<CliSession> session(new CliSession());
  gpib::TraceBus::LineSink trace;
  if (options.trace)
    trace = [](const std::string& line) {
      std::fprintf(stderr, "%s\n", line.c_str());
      // Flushed line by line, so the trace on screen keeps pace with the bus even if the program
      // then hangs or is ended.
      std::fflush(stderr);
    };
  Result<std::unique_ptr<OpenedBus>> bus = OpenedBus::Open(options.bus, std::move(trace));
  if (!bus) return bus.failure();
  session->bus_ = std::move(*bus);
  StopOnSignals(session->bus_->stop());
  session->address_ = options.address;
  session->busName_ = options.bus;
  // A trace on stderr and a line redrawn in place would garble each other.
  session->progress_ = std::make_unique<ProgressLine>(stderr, !options.trace);
  // Made before RestartJob, which copies ticker_ into the job's clock. With the progress line off,
  // ticker_ stays null.
  if (session->progress_->enabled()) session->ticker_ = MakeThreadTicker();
  session->RestartJob();
  // The sink keeps a plain pointer. It stays valid after Open returns, because moving the
  // unique_ptr hands over ownership and leaves the session itself where it is.
  CliSession* self = session.get();
  session->sink_ = [self](MessageKind kind, const std::string& text, const std::string& cause) {
    self->progress_->Clear();
    if (kind == MessageKind::kReport) {
      // The stream is looked up at each report, so a SendReportsToStderr call made after Open
      // still takes effect.
      PrintLine(self->reportStream_, text);
    } else {
      self->Fail(text, cause);
    }
  };
  // After a stop the driver's failures are the stop's own: the command says what became of it.
  session->analyzer_ =
      std::make_unique<CNetworkAnalyzer>(session->bus_->bus(), SilencedByStop(session->bus_->stop(), session->sink_));
  // Kept apart from the driver's own timeoutCode so that a command can tell a timeout the user
  // asked for from the default.
  session->requestedTimeout_ = options.timeoutCode;
  if (options.timeoutCode) session->analyzer_->timeoutCode = *options.timeoutCode;
  return Result<std::unique_ptr<CliSession>>(std::move(session));
}

// Destroys the previous job, so a reference obtained from job() earlier must not be used
// afterwards. The step callback holds a plain pointer to the progress line, which therefore has to
// exist before this call and outlive the job.
void CliSession::RestartJob() {
  job_ = std::make_unique<Job>(&bus_->stop(), [p = progress_.get()](const JobProgress& step) { p->Show(step); },
                               JobClock{{}, ticker_});
}

CliSession::~CliSession() {
  // The analyzer's last go-to-local first, then the signals end the process again.
  analyzer_.reset();
  // Done here, in the destructor's body, while bus_ still exists: the stop that StopOnSignals was
  // given belongs to it, and members are destroyed after the body has run.
  EndStopOnSignals();
}

void CliSession::Fail(const std::string& text, const std::string& cause) {
  // Recording the failure is what turns ExitStatus into kExitFailure, so a failure printed by
  // another route would leave the command reporting success.
  told_.push_back(Failure{text, cause});
  if (progress_) progress_->Clear();
  PrintLine(stderr, text);
  if (!cause.empty()) PrintLine(stderr, "  " + cause);
}

void PrintLine(std::FILE* out, std::string_view text) {
  const std::string shown = EscapeControls(text);
  WriteText(out, shown);
  if (shown.empty() || shown.back() != '\n') WriteText(out, "\n");
  // A write may merely fill the buffer, and a full disk or closed pipe shows up at the flush.
  // NoteWrite follows at once, while the error number is still that of the flush.
  std::fflush(out);
  NoteWrite(out);
}

void RefuseArgument(const std::string& arg) { throw UsageError{"unexpected argument \"" + arg + "\""}; }

// Names the first argument alone, however many were given.
void RefuseArguments(const std::vector<std::string>& args) {
  if (!args.empty()) RefuseArgument(args.front());
}

int ParseInt(std::string_view text, std::string_view what) {
  int value = 0;
  if (!ParseWholeNumber(text, value))
    throw UsageError{std::string(what) + " must be an integer, not \"" + std::string(text) + "\""};
  return value;
}

double ParseDouble(std::string_view text, std::string_view what) {
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: from_chars stops at the first character it cannot use, so "1.5x" yields
  // 1.5 without an error and is caught by the end pointer, while empty text and a value too large
  // for a double, such as "1e999", are caught by the error code. The decimal sign is '.' in every
  // locale.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size())
    throw UsageError{std::string(what) + " must be a number, not \"" + std::string(text) + "\""};
  return value;
}

double ParseFrequency(std::string_view text, std::string_view what) {
  const std::optional<double> hz = ParseFrequencyText(text);
  if (!hz)
    throw UsageError{std::string(what) + " must be a frequency such as 300kHz, 1.5GHz, 100M or 2e9, not \"" +
                     std::string(text) + "\""};
  return *hz;
}

}  // namespace quorlin::cli
