#include "cli/cli_session.h"

#include <charconv>
#include <cstdio>

#include "base/whole_number.h"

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
  session->address_ = options.address;
  CliSession* self = session.get();
  session->sink_ = [self](MessageKind kind, const std::string& text, const std::string& cause) {
    if (kind == MessageKind::kReport) {
      std::fputs(text.c_str(), stdout);
      if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
      std::fflush(stdout);
    } else {
      self->Fail(text, cause);
    }
  };
  session->analyzer_ = std::make_unique<CNetworkAnalyzer>(session->bus_->bus(), session->sink_);
  session->requestedTimeout_ = options.timeoutCode;
  if (options.timeoutCode) session->analyzer_->timeoutCode = *options.timeoutCode;
  return session;
}

void CliSession::Fail(const std::string& text, const std::string& cause) {
  ++failures_;
  std::fprintf(stderr, "%s\n", text.c_str());
  if (!cause.empty()) std::fprintf(stderr, "  %s\n", cause.c_str());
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
