// The manual pages against the tables the programs parse with, so that a
// command, an option or a bus added to a table and not to its page fails
// here: quorlin-cli(1) has a section for every command and an entry for each
// of its options, quorlin-buses(7) one for every bus and its options,
// quorlin-sim(1) an entry for every option its help names and a row for
// every sim option and fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/bus_factory.h"
#include "cli/commands.h"
#include "cli/global_options.h"
#include "cli/option_table.h"
#include "simulator/sim_bus.h"
#include "support/run_process.h"

namespace quorlin::test {
namespace {

std::string ReadPage(const std::string& name) {
  std::ifstream in(std::string(QUORLIN_SOURCE_DIR) + "/docs/man/" + name + ".scd", std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text under each heading that starts with marker ("# ", "## "), up to
// the next heading of that level or above.
std::map<std::string, std::string> Sections(const std::string& text, std::string_view marker) {
  std::map<std::string, std::string> sections;
  std::string* current = nullptr;
  const std::size_t level = marker.find(' ');
  for (const std::string& line : Lines(text)) {
    const std::size_t hashes = line.find_first_not_of('#');
    const bool heading = hashes > 0 && hashes != std::string::npos && line[hashes] == ' ';
    if (heading && hashes == level) {
      current = &sections[line.substr(marker.size())];
      continue;
    }
    if (heading && hashes < level) current = nullptr;
    if (current) *current += line + "\n";
  }
  return sections;
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// word in text as a whole word: "--form5" is not in "--form5x", "seed" not in "reseed".
bool Mentions(std::string_view text, std::string_view word, std::string_view after = "") {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    const bool startsWord = at == 0 || !IsWordChar(text[at - 1]);
    const bool endsWord = end == text.size() || !IsWordChar(text[end]);
    if (startsWord && endsWord && text.substr(end).starts_with(after)) return true;
  }
  return false;
}

// The lines that head an option's entry: not indented, starting with the
// option in bold ("*--count* _N_", "*-o* _FILE_, *--output* _FILE_").
std::string OptionHeadings(const std::string& section) {
  std::string headings;
  for (const std::string& line : Lines(section))
    if (line.starts_with("*-")) headings += line + "\n";
  return headings;
}

// Every option name each command's table holds, read by running the
// command with two arguments no table takes: the watcher sees its table and
// ends it there, and a command without one refuses them as a usage error.
// Every command parses before it touches the session, which is null.
std::map<std::string, std::vector<std::string>> CommandOptions() {
  struct TableSeen {};
  std::map<std::string, std::vector<std::string>> options;
  for (const cli::Command& command : cli::Commands()) {
    std::vector<std::string>& names = options[std::string(command.name)];
    cli::WatchOptionTables([&names](const cli::OptionTable& table) {
      for (const cli::Option& option : table)
        for (std::string_view name : option.names) names.emplace_back(name);
      throw TableSeen{};
    });
    bool ended = false;
    try {
      (void)command.run(nullptr, {"--no-such-option", "--nor-this-one"});
    } catch (const TableSeen&) {
      ended = true;
    } catch (const cli::UsageError&) {
      ended = true;
    }
    cli::WatchOptionTables({});
    EXPECT_TRUE(ended) << command.name << " ran on without parsing its arguments";
  }
  return options;
}

// What quorlin-cli(1) lacks: "COMMAND" for a command without its section,
// "COMMAND OPTION" for an option without its entry there, "OPTION" for a
// global option, and "## NAME" for a section no command has.
std::vector<std::string> MissingFromCliPage(const std::string& page) {
  std::vector<std::string> missing;
  const std::map<std::string, std::string> sections = Sections(page, "# ");
  const auto commandsText = sections.find("COMMANDS");
  const auto optionsText = sections.find("OPTIONS");
  if (commandsText == sections.end() || optionsText == sections.end()) return {"# COMMANDS or # OPTIONS"};
  const std::map<std::string, std::string> commandSections = Sections(commandsText->second, "## ");

  const std::map<std::string, std::vector<std::string>> options = CommandOptions();
  for (const auto& [command, names] : options) {
    const auto section = commandSections.find(command);
    if (section == commandSections.end()) {
      missing.push_back(command);
      continue;
    }
    const std::string headings = OptionHeadings(section->second);
    for (const std::string& name : names)
      if (!Mentions(headings, name)) missing.push_back(command + " " + name);
  }
  for (const auto& [name, text] : commandSections)
    if (!options.contains(name)) missing.push_back("## " + name);

  cli::GlobalOptions global;
  bool help = false;
  bool version = false;
  const std::string globalHeadings = OptionHeadings(optionsText->second);
  for (const cli::Option& option : cli::GlobalOptionTable(global, help, version))
    for (std::string_view name : option.names)
      if (!Mentions(globalHeadings, name)) missing.emplace_back(name);
  return missing;
}

TEST(ManualPagesTest, QuorlinCliDocumentsEveryCommandAndOption) {
  const std::vector<std::string> missing = MissingFromCliPage(ReadPage("quorlin-cli.1"));
  for (const std::string& item : missing) ADD_FAILURE() << "quorlin-cli(1) lacks " << item;
}

// The check itself: a page that drops an entry, or documents a command the
// program does not have, is caught.
TEST(ManualPagesTest, CliPageCheckFindsWhatIsMissing) {
  const std::string page = ReadPage("quorlin-cli.1");
  struct Case {
    std::string_view drop;  // a line of the page
    std::string_view add;   // text put at the end of COMMANDS
    std::string expected;
  };
  const Case cases[] = {
      {"*--count* _N_", "", "peak --count"},
      {"*--trace*", "", "--trace"},
      {"## averaging-smoothing", "", "averaging-smoothing"},
      {"", "## calibrate\n\nNot a command.\n", "## calibrate"},
  };
  for (const Case& c : cases) {
    std::string doctored = page;
    if (!c.drop.empty()) {
      const std::size_t at = doctored.find(std::string("\n") + std::string(c.drop) + "\n");
      ASSERT_NE(at, std::string::npos) << c.drop;
      doctored.erase(at + 1, c.drop.size() + 1);
    }
    // At the end of COMMANDS: before the section that follows it.
    if (!c.add.empty()) doctored.insert(doctored.find("\n# ", doctored.find("\n# COMMANDS") + 1), "\n" + std::string(c.add));
    const std::vector<std::string> missing = MissingFromCliPage(doctored);
    EXPECT_NE(std::find(missing.begin(), missing.end(), c.expected), missing.end())
        << "dropping \"" << c.drop << "\", adding \"" << c.add << "\" went unnoticed";
  }
}

// The KEY of each "KEY=" in a usage text: "baud" of "prologix:DEVICE[,baud=N]".
std::vector<std::string> UsageKeys(std::string_view usage) {
  std::vector<std::string> keys;
  for (std::size_t eq = usage.find('='); eq != std::string_view::npos; eq = usage.find('=', eq + 1)) {
    std::size_t start = eq;
    while (start > 0 && (IsWordChar(usage[start - 1]) && usage[start - 1] != '-')) --start;
    keys.emplace_back(usage.substr(start, eq - start));
  }
  return keys;
}

TEST(ManualPagesTest, QuorlinBusesDocumentsEveryBusAndItsOptions) {
  const std::map<std::string, std::string> sections = Sections(ReadPage("quorlin-buses.7"), "# ");
  ASSERT_TRUE(sections.contains("BUS STRINGS"));
  const std::vector<std::string> lines = Lines(sections.at("BUS STRINGS"));
  for (const BusScheme& scheme : BusSchemes()) {
    // Its entries: from a heading "*NAME*" or "*NAME:*" to the next heading.
    std::string entries;
    bool in = false;
    for (const std::string& line : lines) {
      if (line.starts_with("*"))
        in = line.starts_with("*" + std::string(scheme.name) + "*") ||
             line.starts_with("*" + std::string(scheme.name) + ":*");
      if (in) entries += line + "\n";
    }
    EXPECT_FALSE(entries.empty()) << "quorlin-buses(7) has no entry for " << scheme.name;
    // The sim options have their table in quorlin-sim(1).
    if (scheme.name == "sim") continue;
    for (const std::string& key : UsageKeys(scheme.usage))
      EXPECT_TRUE(Mentions(entries, key, "=")) << "quorlin-buses(7) lacks " << scheme.name << " " << key << "=";
  }
}

TEST(ManualPagesTest, QuorlinSimDocumentsEverySimOptionAndFault) {
  const std::map<std::string, std::string> sections = Sections(ReadPage("quorlin-sim.1"), "# ");
  ASSERT_TRUE(sections.contains("SIM OPTIONS"));
  const std::string& table = sections.at("SIM OPTIONS");
  // OptionHelp is made from the parser's rows: "NAME=VALUE  text" or "NAME  text"
  // a line, then "FAULT=CMD ..." and a line of the fault names.
  std::vector<std::string> names;
  bool faults = false;
  for (const std::string& line : Lines(sim::SimBus::OptionHelp())) {
    if (line.starts_with("FAULT=")) {
      faults = true;
      continue;
    }
    if (faults) {
      std::istringstream words(line);
      for (std::string word; words >> word;) names.push_back(word);
    } else {
      names.push_back(line.substr(0, line.find_first_of("= ")));
    }
  }
  ASSERT_TRUE(faults) << sim::SimBus::OptionHelp();
  for (const std::string& name : names)
    EXPECT_TRUE(Mentions(table, "*" + name + "*") || Mentions(table, "*" + name, "=*"))
        << "quorlin-sim(1) lacks the sim option " << name;
}

// quorlin-sim parses its options in a chain of its own; its help names each.
TEST(ManualPagesTest, QuorlinSimDocumentsEveryOptionItsHelpNames) {
  const ProcessResult help = RunProcess({QUORLIN_SIM_PATH, "--help"});
  ASSERT_EQ(help.exitStatus, 0) << help.err;
  const std::map<std::string, std::string> sections = Sections(ReadPage("quorlin-sim.1"), "# ");
  ASSERT_TRUE(sections.contains("OPTIONS"));
  const std::string headings = OptionHeadings(sections.at("OPTIONS"));
  int named = 0;
  for (std::size_t at = help.out.find('-'); at != std::string::npos; at = help.out.find('-', at + 1)) {
    if (at > 0 && IsWordChar(help.out[at - 1])) continue;
    std::size_t end = at;
    while (end < help.out.size() && IsWordChar(help.out[end])) ++end;
    const std::string option = help.out.substr(at, end - at);
    if (option.size() < 2 || option.find_first_not_of('-') == std::string::npos) continue;
    ++named;
    EXPECT_TRUE(Mentions(headings, option)) << "quorlin-sim(1) lacks " << option;
    at = end;
  }
  EXPECT_GE(named, 9) << help.out;
}

}  // namespace
}  // namespace quorlin::test
