#include "cli/cli_session.h"

#include <charconv>
#include <cstdio>

#include "base/whole_number.h"
#include "cli/stop_on_signal.h"

namespace quorlin::cli {

std::unique_ptr<CliSession> CliSession::Open(const GlobalOptions& options, std::string& error) {
  std::unique_ptr<CliSession> session(new CliSession());
  gpib::TraceBus::LineSink trace;
  if (options.trace)
    trace = [](const std::string& line) {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    };
  session->bus_ = gpib::OpenedBus::Open(options.bus, std::move(trace), error);
  if (!session->bus_) return nullptr;
  StopOnSignals(session->bus_->stop());
  session->address_ = options.address;
  // A trace on stderr and a line redrawn in place would garble each other.
  session->progress_ = std::make_unique<ProgressLine>(stderr, !options.trace);
  session->job_ = std::make_unique<Job>(&session->bus_->stop(),
                                        [p = session->progress_.get()](const JobProgress& step) { p->Show(step); });
  CliSession* self = session.get();
  session->sink_ = [self](MessageKind kind, const std::string& text) {
    self->progress_->Clear();
    if (kind == MessageKind::kReport) {
      std::fputs(text.c_str(), stdout);
      if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
      std::fflush(stdout);
    } else {
      self->Fail(text);
    }
  };
  // After a stop the driver's failures are the stop's own: the command says what became of it.
  session->analyzer_ =
      std::make_unique<CNetworkAnalyzer>(session->bus_->bus(), SilencedByStop(session->bus_->stop(), session->sink_));
  session->requestedTimeout_ = options.timeoutCode;
  if (options.timeoutCode) session->analyzer_->timeoutCode = *options.timeoutCode;
  return session;
}

CliSession::~CliSession() {
  // The analyzer's last go-to-local first, then the signals end the process again.
  analyzer_.reset();
  EndStopOnSignals();
}

void CliSession::Fail(const std::string& text) {
  ++failures_;
  if (progress_) progress_->Clear();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void RefuseArgument(const std::string& arg) { throw UsageError{"unexpected argument \"" + arg + "\""}; }

void RefuseArguments(const std::vector<std::string>& args) {
  if (!args.empty()) RefuseArgument(args.front());
}

std::string TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name) {
  if (i + 1 >= args.size()) throw UsageError{std::string(name) + " needs a value"};
  return args[++i];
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
  if (res.ec != std::errc() || res.ptr != text.data() + text.size())
    throw UsageError{std::string(what) + " must be a number, not \"" + std::string(text) + "\""};
  return value;
}

}  // namespace quorlin::cli
