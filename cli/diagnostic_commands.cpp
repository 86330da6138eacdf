// peak, averaging-smoothing and scan: the dialog's test commands and a bus survey.

#include <cstdio>
#include <string>

#include "app/bus_scan.h"
#include "app/measurement.h"
#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/option_table.h"
#include "gpib/timeout.h"

namespace quorlin::cli {

// Measures count sweeps in one call and prints them either as text or as one JSON object. An
// element without a value stands for a sweep that gave no peak.
int RunPeak(CliSession* session, const std::vector<std::string>& args) {
  int count = 10;
  bool form5 = false;
  bool json = false;
  ParseOptions({Value({"--count"},
                      [&count](const std::string& value) {
                        count = ParseInt(value, "the count");
                        // Both ends are allowed: 1 and 100000 pass, 0 and 100001 end the command
                        // before the first sweep.
                        if (count < 1 || count > 100000) throw UsageError{"the count must lie in 1 to 100000"};
                      }),
                Flag({"--form5"}, [&form5] { form5 = true; }), Flag({"--json"}, [&json] { json = true; })},
               args);
  PeakSweepPlan plan;
  plan.sweeps = count;
  plan.format = form5 ? TraceFormat::kForm5 : TraceFormat::kForm4;
  const std::vector<std::optional<SweepPeak>> sweeps =
      MeasurePeakSweeps(session->analyzer(), session->address(), plan, session->sink(), &session->job());
  session->EndProgress();
  if (!json) {
    WriteText(stdout, FormatPeakSweeps(sweeps));
    return session->ExitStatus();
  }
  // A sweep without a peak keeps its place with both keys null, so the position in the list still
  // tells which sweep it was: of three sweeps with the second missing, the list has three entries
  // and nulls in the middle one.
  Json list = Json::array();
  for (const std::optional<SweepPeak>& sweep : sweeps)
    list.push_back({{"level_db", sweep ? Json(sweep->levelDb) : Json(nullptr)},
                    {"frequency_hz", sweep ? Json(sweep->frequencyHz) : Json(nullptr)}});
  WriteJson(stdout, {{"bus", session->busName()},
                     {"address", session->address()},
                     {"format", form5 ? "FORM5" : "FORM4"},
                     {"sweeps", std::move(list)},
                     {"failures", FailuresJson(session->told())}});
  return session->ExitStatus();
}

int RunAveragingSmoothing(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  SwitchOnAveragingAndSmoothing(session->analyzer(), session->address(), &session->job());
  return session->ExitStatus();
}

// Surveys the bus instead of talking to the one address of the session. Hits are printed as they
// come, or gathered into one object with --json; failures are told after the scan in both cases.
int RunScan(CliSession* session, const std::vector<std::string>& args) {
  bool json = false;
  ParseOptions({Flag({"--json"}, [&json] { json = true; })}, args);
  if (!session->bus().addressSelectsDevice())
    throw UsageError{"scan: the bus names one device (device=), which every address would reach; leave device= out"};
  // Silent addresses cost one timeout each: keep it short unless asked otherwise.
  constexpr int kT300ms = 10;
  // With 30 silent addresses, 300 ms each makes about 9 s; the usual 30 s timeout would make it 15
  // minutes. A --timeout on the command line still wins.
  const int timeoutCode = session->requestedTimeoutCode().value_or(kT300ms);
  ScanObserver observer;
  // The object comes whole at the end; lines come as each address answers.
  if (!json) {
    // Ends the progress display before each hit's line. With --json the callback stays unset and
    // the hits are taken from the result instead.
    observer.found = [session](const ScanHit& hit) {
      session->EndProgress();
      PrintLine(stdout, std::to_string(hit.address) + ": " + hit.identification);
    };
  }
  // Address 0 is left out, although --address accepts it. The message for an empty scan names the
  // same range and must change with it.
  const ScanResult result = ScanBus(session->bus(), timeoutCode, observer, 1, 30, &session->job());
  session->EndProgress();
  // The order of these tests matters: a failure to open comes first, then a failure midway, and
  // only a scan that neither failed nor was stopped may claim that nobody answered. They stand
  // before the JSON so that its failures can include what is told here.
  if (result.failedAt && !result.opened)
    session->Fail("cannot scan: the bus could not be opened", result.cause);
  else if (result.failedAt)
    session->Fail("scan stopped at address " + std::to_string(*result.failedAt) + ": the bus failed", result.cause);
  else if (result.hits.empty() && !session->stopped())
    session->Fail("no instrument answered at addresses 1 to 30");
  if (json) {
    Json instruments = Json::array();
    for (const ScanHit& hit : result.hits)
      instruments.push_back({{"address", hit.address}, {"identification", hit.identification}});
    WriteJson(stdout, {{"bus", session->busName()},
                       {"instruments", std::move(instruments)},
                       {"failures", FailuresJson(session->told())}});
  }
  return session->ExitStatus();
}

}  // namespace quorlin::cli
