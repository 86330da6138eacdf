// peak, averaging-smoothing and scan: the dialog's test commands and a bus survey.

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#define QUORLIN_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define QUORLIN_ISATTY(f) isatty(fileno(f))
#endif

#include "app/bus_scan.h"
#include "app/measurement.h"
#include "cli/commands.h"
#include "gpib/timeout.h"

namespace quorlin::cli {

int RunPeak(CliSession* session, const std::vector<std::string>& args) {
  int count = 10;
  bool form5 = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--count") {
      count = ParseInt(TakeValue(args, i, args[i]), "the count");
      if (count < 1 || count > 100000) throw UsageError{"the count must lie in 1 to 100000"};
    } else if (args[i] == "--form5") {
      form5 = true;
    } else {
      RefuseArgument(args[i]);
    }
  }
  session->analyzer().useForm5 = form5;
  const std::string report = PeakSweepReport(session->analyzer(), session->address(), count);
  std::fputs(report.c_str(), stdout);
  return session->ExitStatus();
}

int RunAveragingSmoothing(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  SwitchOnAveragingAndSmoothing(session->analyzer(), session->address());
  return session->ExitStatus();
}

int RunScan(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  // Silent addresses cost one timeout each: keep it short unless asked otherwise.
  constexpr int kT300ms = 10;
  const int timeoutCode = session->requestedTimeoutCode().value_or(kT300ms);
  // A progress line only where someone watches; it is wiped before any other output.
  const bool progress = QUORLIN_ISATTY(stderr) != 0;
  const auto wipe = [progress] {
    if (progress) std::fputs("\r                              \r", stderr);
  };
  ScanObserver observer;
  observer.asking = [progress](int address) {
    if (progress) std::fprintf(stderr, "\rscanning address %d of 30...", address);
  };
  observer.found = [&wipe](const ScanHit& hit) {
    wipe();
    PrintLine(stdout, std::to_string(hit.address) + ": " + hit.identification);
  };
  const ScanResult result = ScanBus(session->bus(), timeoutCode, observer);
  wipe();
  if (result.failedAt && !result.opened)
    session->Fail("cannot scan: the bus could not be opened", result.cause);
  else if (result.failedAt)
    session->Fail("scan stopped at address " + std::to_string(*result.failedAt) + ": the bus failed", result.cause);
  else if (result.hits.empty())
    session->Fail("no instrument answered at addresses 1 to 30");
  return session->ExitStatus();
}

}  // namespace quorlin::cli
