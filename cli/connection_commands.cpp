// settings, init and preset: the dialog's GetSettings, INIT and PRESET.

#include "cli/commands.h"

namespace quorlin::cli {

int RunSettings(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  CNetworkAnalyzer& va = session->analyzer();
  // The command line always prints what it read.
  va.displaySettings = true;
  va.Initialize(session->address());
  va.GetConfig();
  va.GoToLocal();
  return session->ExitStatus();
}

int RunInit(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  session->analyzer().Initialize(session->address());
  return session->ExitStatus();
}

int RunPreset(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  CNetworkAnalyzer& va = session->analyzer();
  va.Initialize(session->address());
  va.Preset();
  return session->ExitStatus();
}

}  // namespace quorlin::cli
