#pragma once
// What one run of quorlin-cli works with: the bus, the driver on it, and the
// count of failures told to the user (which sets the exit status).

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/network_analyzer.h"
#include "app/job.h"
#include "gpib/bus.h"
#include "app/opened_bus.h"
#include "cli/progress_line.h"

namespace quorlin::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

struct GlobalOptions {
  std::string bus = "ni488";
  int address = 16;
  bool trace = false;
  std::optional<int> timeoutCode;  // nullopt: 30 s
};

class CliSession {
 public:
  // Refused with the reason when the bus string is bad.
  static Result<std::unique_ptr<CliSession>> Open(const GlobalOptions& options);
  ~CliSession();

  CNetworkAnalyzer& analyzer() { return *analyzer_; }
  gpib::Bus& bus() { return bus_->bus(); }
  int address() const { return address_; }
  // The --bus text the session was opened with.
  const std::string& busName() const { return busName_; }
  int failures() const { return static_cast<int>(told_.size()); }
  int ExitStatus() const { return told_.empty() ? kExitOk : kExitFailure; }
  // Every failure told so far, in order, as the user read it on stderr.
  const std::vector<Failure>& told() const { return told_; }
  // Prints a failure, counted like the driver's, and its cause indented on
  // the next line when there is one.
  void Fail(const std::string& text, const std::string& cause = {});
  // Reports to stdout, failures to stderr (counted).
  const MessageSink& sink() const { return sink_; }
  // The one command's job: its steps on a terminal's stderr, its stop from SIGINT or SIGTERM.
  Job& job() { return *job_; }
  // A fresh job for the next measurement of a series, its steps counted from 1.
  void RestartJob();
  bool stopped() const { return bus_->stop().requested(); }
  const gpib::StopSignal& stopSignal() const { return bus_->stop(); }
  // Clears the progress line before a command prints its result.
  void EndProgress() { progress_->Clear(); }
  // A stop that came after the command's work was done ends nothing.
  void ForgetStop() { bus_->stop().Reset(); }
  // Where reports and other news go: stdout, or stderr when stdout carries a file.
  std::FILE* reportStream() const { return reportStream_; }
  void SendReportsToStderr() { reportStream_ = stderr; }
  // The timeout code asked for with --timeout, or none.
  std::optional<int> requestedTimeoutCode() const { return requestedTimeout_; }

 private:
  CliSession() = default;
  std::unique_ptr<OpenedBus> bus_;
  std::unique_ptr<ProgressLine> progress_;
  std::shared_ptr<Ticker> ticker_;  // counts down long waits on the progress line
  std::unique_ptr<Job> job_;
  MessageSink sink_;
  std::unique_ptr<CNetworkAnalyzer> analyzer_;
  std::FILE* reportStream_ = stdout;
  std::optional<int> requestedTimeout_;
  int address_ = 16;
  std::string busName_;
  std::vector<Failure> told_;
};

// Writes every byte of text to out, control characters from the analyzer or
// a file shown escaped ("\x1b"), and a line end when text has none.
void PrintLine(std::FILE* out, std::string_view text);

// Whether path is where standard output already goes ("-", /dev/stdout, or
// the file the shell redirected it to), so that nothing else may be printed there.
bool IsStandardOutput(const std::string& path);

// Thrown by argument parsing; main prints it with the usage and exits 2.
struct UsageError {
  std::string text;
};

// A usage error naming an argument the command does not take.
[[noreturn]] void RefuseArgument(const std::string& arg);
// A usage error when the command, which takes none, was given any.
void RefuseArguments(const std::vector<std::string>& args);

int ParseInt(std::string_view text, std::string_view what);
double ParseDouble(std::string_view text, std::string_view what);
// A frequency in Hz as ParseFrequencyText reads it ("300kHz", "1.5 GHz",
// "100M", "3e9").
double ParseFrequency(std::string_view text, std::string_view what);

}  // namespace quorlin::cli
