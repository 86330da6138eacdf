// quorlin-cli: the analyzer from a shell, for scripts and for benches
// without a desktop.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/global_options.h"
#include "cli/option_table.h"
#include "cli/stop_on_signal.h"
#include "app/bus_factory.h"
#include "base/write_errors.h"

namespace quorlin::cli {
namespace {

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: quorlin-cli [--bus BUS] [--address N] [--timeout SECONDS] [--trace] COMMAND [ARGS]\n"
      "       quorlin-cli COMMAND --help | --help | --version\n\ncommands:\n",
      out);
  for (const Command& c : Commands())
    std::fprintf(out, "  %-20.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.summary.size()), c.summary.data());
  std::fputs(
      "\noptions:\n"
      "  --bus BUS          the bus to reach the analyzer on (default ni488)\n"
      "  --address N        the analyzer's GPIB primary address, 0-30 (default 16)\n"
      "  --timeout SECONDS  bus timeout per operation (default 30)\n"
      "  --trace            print every bus call and its status on stderr\n\nbuses:\n",
      out);
  for (const BusScheme& s : BusSchemes())
    std::fprintf(out, "  %.*s\n", static_cast<int>(s.usage.size()), s.usage.data());
}

void PrintCommandHelp(const Command& c) {
  std::printf("usage: quorlin-cli [OPTIONS] %.*s %.*s\n\n%.*s\n", static_cast<int>(c.name.size()), c.name.data(),
              static_cast<int>(c.synopsis.size()), c.synopsis.data(), static_cast<int>(c.help.size()),
              c.help.data());
}

const Command* FindCommand(std::string_view name) {
  for (const Command& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

int Run(const std::vector<std::string>& argv) {
  GlobalOptions options;
  const Command* command = nullptr;
  std::vector<std::string> commandArgs;
  bool help = false;
  bool version = false;
  const OptionTable global = GlobalOptionTable(options, help, version);
  // The global options stand anywhere, after the command too; --version ends
  // the line where it stands.
  for (std::size_t i = 0; i < argv.size() && !version; ++i) {
    if (TakeOption(global, argv, i)) continue;
    const std::string& arg = argv[i];
    if (!command) {
      command = FindCommand(arg);
      if (!command) throw UsageError{"unknown command \"" + arg + "\""};
    } else {
      commandArgs.push_back(arg);
    }
  }
  if (version) {
    std::printf("quorlin-cli %s\n", QUORLIN_VERSION);
    return kExitOk;
  }
  if (help) {
    if (command)
      PrintCommandHelp(*command);
    else
      PrintUsage(stdout);
    return kExitOk;
  }
  if (!command) throw UsageError{"no command given"};
  if (!command->usesBus) return command->run(nullptr, commandArgs);

  Result<std::unique_ptr<CliSession>> opened = CliSession::Open(options);
  if (!opened) throw UsageError{opened.failure().text};
  const std::unique_ptr<CliSession> session = std::move(*opened);
  const int status = command->run(session.get(), commandArgs);
  if (!session->stopped() || status == kExitInterrupted) return status;
  // The command did not say so itself: what it left undone is unknown.
  session->Fail(std::string(command->name) + " cancelled");
  return kExitInterrupted;
}

}  // namespace
}  // namespace quorlin::cli

int main(int argc, char** argv) {
  quorlin::IgnoreWriteSignals();
  try {
    return quorlin::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const quorlin::cli::UsageError& e) {
    std::fprintf(stderr, "quorlin-cli: %s\n", e.text.c_str());
    std::fputs("Try 'quorlin-cli --help'.\n", stderr);
    return quorlin::cli::kExitUsage;
  }
}
