// quorlin-cli: the analyzer from a shell, for scripts and for benches
// without a desktop.

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/checked_output.h"
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/global_options.h"
#include "cli/option_table.h"
#include "cli/stop_on_signal.h"
#include "app/bus_factory.h"
#include "base/program_arguments.h"
#include "base/write_errors.h"

namespace quorlin::cli {
namespace {

// Commands and buses come from their tables, but the defaults in the options text are typed in by
// hand and must be kept equal to the real ones.
void PrintUsage(std::FILE* out) {
  std::string text =
      "usage: quorlin-cli [--bus BUS] [--address N] [--timeout SECONDS] [--trace] COMMAND [ARGS]\n"
      "       quorlin-cli COMMAND --help | --help | --version\n\ncommands:\n";
  for (const Command& c : Commands()) {
    std::string name(c.name);
    // Pads short names to 20 characters ("info" gets 16 blanks); the maximum keeps a longer name
    // from being cut.
    name.resize(std::max<std::size_t>(name.size(), 20), ' ');
    text += "  " + name + " " + std::string(c.summary) + "\n";
  }
  text +=
      "\noptions:\n"
      "  --bus BUS          the bus to reach the analyzer on (default ni488)\n"
      "  --address N        the analyzer's GPIB primary address, 0-30 (default 16)\n"
      "  --timeout SECONDS  bus timeout per operation (default 30)\n"
      "  --trace            print every bus call and its status on stderr\n\nbuses:\n";
  for (const BusScheme& s : BusSchemes()) text += "  " + std::string(s.usage) + "\n";
  WriteText(out, text);
}

void PrintCommandHelp(const Command& c) {
  WriteText(stdout, "usage: quorlin-cli [OPTIONS] " + std::string(c.name) + " " + std::string(c.synopsis) + "\n\n" +
                        std::string(c.help) + "\n");
}

const Command* FindCommand(std::string_view name) {
  for (const Command& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

// The commands of a group ("state" for "state save"), as "save, load, info"; empty when word names none.
std::string GroupCommands(std::string_view word) {
  std::string names;
  for (const Command& c : Commands()) {
    // The length test comes first, so that indexing the character after the word stays in range.
    // That character must be a blank: "stat" begins "state save" too, but is followed by "e" and
    // names no group.
    if (c.name.size() <= word.size() || c.name.substr(0, word.size()) != word || c.name[word.size()] != ' ') continue;
    names += (names.empty() ? "" : ", ") + std::string(c.name.substr(word.size() + 1));
  }
  return names;
}

// Sorts the line into global options, the command and its arguments, then runs the command, with a
// session only if it uses the bus. Errors in the line leave as UsageError, which main prints.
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
    // Global options are tried on each word before anything else, so a command cannot have an
    // option of its own with the same spelling.
    if (TakeOption(global, argv, i)) continue;
    const std::string& arg = argv[i];
    if (!command) {
      command = FindCommand(arg);
      if (const std::string group = GroupCommands(arg); !command && !group.empty()) {
        // The two words of a grouped command must be neighbours: in "state --trace save" the word
        // after "state" is the option, and no command is found.
        if (i + 1 < argv.size()) command = FindCommand(arg + " " + argv[i + 1]);
        // Help for a whole group: "state --help" prints the help of each of its commands and ends
        // the run, wherever in the rest of the line the help option stands.
        if (!command && std::find_first_of(argv.begin() + static_cast<long>(i), argv.end(), std::begin(kHelpOptions),
                                           std::end(kHelpOptions)) != argv.end()) {
          for (const Command& c : Commands())
            if (c.name.rfind(arg + " ", 0) == 0) PrintCommandHelp(c);
          return kExitOk;
        }
        if (!command) throw UsageError{arg + " needs one of: " + group};
        // Steps over the group's second word, which would otherwise become the command's first
        // argument.
        ++i;
      }
      if (!command) throw UsageError{"unknown command \"" + arg + "\""};
    } else {
      commandArgs.push_back(arg);
    }
  }
  // Comes after the loop, so a bad command before the option is still an error: "nosuch --version"
  // fails, while "--version nosuch" prints the version.
  if (version) {
    WriteText(stdout, "quorlin-cli " QUORLIN_VERSION "\n");
    return kExitOk;
  }
  // Answered before the command's arguments are looked at or a bus is opened, so "peak --help" and
  // "--help peak" both work without an analyzer.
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
  // A session that cannot be opened counts as a usage error and so ends with that exit status.
  if (!opened) throw UsageError{opened.failure().text};
  const std::unique_ptr<CliSession> session = std::move(*opened);
  const int status = command->run(session.get(), commandArgs);
  // A stop overrides whatever status the command returned, success included, unless the command
  // already reported the interruption.
  if (!session->stopped() || status == kExitInterrupted) return status;
  // The command did not say so itself: what it left undone is unknown.
  session->Fail(std::string(command->name) + " cancelled");
  return kExitInterrupted;
}

}  // namespace
}  // namespace quorlin::cli

int main(int argc, char** argv) {
  quorlin::IgnoreWriteSignals();
  // Stays at the usage status when Run throws, because the assignment below then never happens.
  int status = quorlin::cli::kExitUsage;
  try {
    status = quorlin::cli::Run(quorlin::ProgramArguments(argc, argv));
  } catch (const quorlin::cli::UsageError& e) {
    quorlin::cli::WriteText(stderr, "quorlin-cli: " + e.text + "\nTry 'quorlin-cli --help'.\n");
  }
  // After the session is gone: its last go-to-local may still have told a failure.
  return quorlin::cli::FinishOutput(status);
}
