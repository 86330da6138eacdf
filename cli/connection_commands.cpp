// settings, init and preset: the dialog's GetSettings, INIT and PRESET.

#include <cstdio>

#include "app/measurement.h"
#include "cli/commands.h"

namespace quorlin::cli {

int RunSettings(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  // The command line always prints what it read.
  (void)ReadSettings(session->analyzer(), session->address(), ShowReport::kYes, session->sink(), &session->job());
  return session->ExitStatus();
}

int RunInit(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  if (!OpenConnection(session->analyzer(), session->address(), &session->job())) return session->ExitStatus();
  // Say how much the success proves.
  if (session->bus().detectsMissingListener())
    std::printf("address %d listens: it took \"DEBU ON;\"\n", session->address());
  else
    std::printf("address %d opened, but nothing was verified: the adapter cannot detect a missing listener; "
                "`quorlin-cli settings` shows whether the analyzer answers\n",
                session->address());
  return session->ExitStatus();
}

int RunPreset(CliSession* session, const std::vector<std::string>& args) {
  RefuseArguments(args);
  CNetworkAnalyzer& analyzer = session->analyzer();
  Plan(&session->job(), 2);
  (void)OpenConnection(analyzer, session->address(), &session->job());
  PresetAnalyzer(analyzer, &session->job());
  return session->ExitStatus();
}

}  // namespace quorlin::cli
