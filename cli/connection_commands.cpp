// settings, init and preset: the dialog's GetSettings, INIT and PRESET.

#include "app/measurement.h"
#include "cli/commands.h"

namespace quorlin::cli {

int RunSettings(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  CNetworkAnalyzer& va = session->analyzer();
  // The command line always prints what it read.
  va.displaySettings = true;
  ReadSettings(va, session->address(), &session->job());
  return session->ExitStatus();
}

int RunInit(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  OpenConnection(session->analyzer(), session->address(), &session->job());
  return session->ExitStatus();
}

int RunPreset(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  CNetworkAnalyzer& va = session->analyzer();
  Plan(&session->job(), 2);
  OpenConnection(va, session->address(), &session->job());
  PresetAnalyzer(va, &session->job());
  return session->ExitStatus();
}

}  // namespace quorlin::cli
