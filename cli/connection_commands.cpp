// settings, init and preset: the dialog's GetSettings, INIT and PRESET.

#include <cstdio>

#include "app/measurement.h"
#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/option_table.h"
#include "cli/settings_json.h"

namespace quorlin::cli {

// Both paths end in the session's exit status, so the text path can drop the returned readout: its
// report has gone out through the sink by then. Only --json asks for the switch states.
int RunSettings(CliSession* session, const std::vector<std::string>& args) {
  bool json = false;
  ParseOptions({Flag({"--json"}, [&json] { json = true; })}, args);
  if (!json) {
    // The command line always prints what it read.
    (void)ReadSettings(session->analyzer(), session->address(), ShowReport::kYes, session->sink(), &session->job());
    return session->ExitStatus();
  }
  // The object also holds the states, which the report hides.
  const Result<ConfigReadout> readout = ReadSettings(session->analyzer(), session->address(), ShowReport::kNo,
                                                     session->sink(), &session->job(), SwitchStates::kRead);
  session->EndProgress();
  // A failed read does not return early. The object is written all the same, with what the session
  // told as its failures, and a script must look at those or at the exit status.
  WriteJson(stdout, SettingsJson(readout, session->busName(), session->address(), session->told()));
  return session->ExitStatus();
}

int RunInit(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  // Leaves before any text on stdout, since both messages below say that the address opened.
  if (!OpenConnection(session->analyzer(), session->address(), &session->job())) return session->ExitStatus();
  // Say how much the success proves.
  const std::string address = "address " + std::to_string(session->address());
  if (session->bus().detectsMissingListener())
    WriteText(stdout, address + " listens: it took \"DEBU ON;\"\n");
  else
    WriteText(stdout, address + " opened, but nothing was verified: the adapter cannot detect a missing listener; "
                                "`quorlin-cli settings` shows whether the analyzer answers\n");
  return session->ExitStatus();
}

int RunPreset(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  CNetworkAnalyzer& analyzer = session->analyzer();
  // Two steps for the two calls below; the number must follow if a call is added or dropped.
  Plan(&session->job(), 2);
  (void)OpenConnection(analyzer, session->address(), &session->job());
  // Runs even when the connection step failed, unlike RunInit, which stops there.
  PresetAnalyzer(analyzer, &session->job());
  return session->ExitStatus();
}

}  // namespace quorlin::cli
