/*
 * Matches command-line arguments against a table of options and hands each value to the callback
 * of its row, which stores or refuses it. ParseOptions walks the arguments and leaves each to
 * TakeOption, which moves the index past a value it consumes; what no row names goes to the
 * fallback. ParseInOutFiles builds on this for commands with one input and an output.
 */
#include "cli/option_table.h"

#include <algorithm>
#include <utility>

#include "cli/cli_session.h"

namespace quorlin::cli {

namespace {

// A function-local static, so it exists before its first use even when that comes from another
// file's static initialization.
OptionTableWatcher& Watcher() {
  static OptionTableWatcher watcher;
  return watcher;
}

}  // namespace

Option Flag(std::initializer_list<std::string_view> names, std::function<void()> set) {
  return {names, false, [set = std::move(set)](const std::string&) { set(); }};
}

Option Value(std::initializer_list<std::string_view> names, std::function<void(const std::string& value)> take) {
  return {names, true, std::move(take)};
}

Option OutputFile(std::function<void(const std::string& path)> take) {
  return Value({"-o", "--output"}, [take = std::move(take)](const std::string& path) {
    if (path.empty()) throw UsageError{"the output file name is empty"};
    take(path);
  });
}

bool TakeOption(const OptionTable& table, const std::vector<std::string>& args, std::size_t& i) {
  const std::string& arg = args[i];
  for (const Option& option : table) {
    // Only a whole argument matches: "--output=x" is not split at the equals sign. When two rows
    // share a name, the earlier one wins.
    if (std::find(option.names.begin(), option.names.end(), arg) == option.names.end()) continue;
    if (!option.takesValue) {
      option.take({});
      return true;
    }
    // The message names the spelling the user typed.
    if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
    // The value is taken unseen, even if it starts with a dash, which is what lets "-o -" work.
    option.take(args[++i]);
    return true;
  }
  return false;
}

void WatchOptionTables(OptionTableWatcher watcher) { Watcher() = std::move(watcher); }

void ParseOptions(const OptionTable& table, const std::vector<std::string>& args,
                  const std::function<void(const std::string& arg)>& other) {
  if (Watcher()) Watcher()(table);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeOption(table, args, i)) continue;
    if (other)
      other(args[i]);
    else
      RefuseArgument(args[i]);
  }
}

InOutFiles ParseInOutFiles(const std::vector<std::string>& args, std::string_view outputHint, OptionTable options,
                           OutputNeeded needed) {
  InOutFiles files;
  options.push_back(OutputFile([&files](const std::string& path) { files.output = path; }));
  // Reached only by arguments no row names. A lone "-" also counts as an unknown option here, so
  // it cannot be the input.
  ParseOptions(options, args, [&files](const std::string& arg) {
    if (!arg.empty() && arg[0] == '-') throw UsageError{"unknown option \"" + arg + "\""};
    if (!files.input.empty()) RefuseArgument(arg);
    files.input = arg;
  });
  if (files.input.empty()) throw UsageError{"no Touchstone file given"};
  if (files.output.empty() && needed == OutputNeeded::kYes) throw UsageError{"no output file given (-o " + std::string(outputHint) + ")"};
  return files;
}

}  // namespace quorlin::cli
