#pragma once
// The options a command takes, one row each: a flag, or an option whose value
// is the next argument. The global options and every command parse through it.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::cli {

struct Option {
  std::vector<std::string_view> names;  // "--output", "-o"
  bool takesValue = false;
  // Given the value, or an empty string for a flag; throws UsageError on a bad value.
  std::function<void(const std::string& value)> take;
};
using OptionTable = std::vector<Option>;

Option Flag(std::initializer_list<std::string_view> names, std::function<void()> set);
Option Value(std::initializer_list<std::string_view> names, std::function<void(const std::string& value)> take);

// -o FILE, --output FILE: a name that is not empty.
Option OutputFile(std::function<void(const std::string& path)> take);

// Takes args[i] when a row names it, and its value, args[i + 1], which it
// steps over; UsageError "NAME needs a value" when there is none. False when
// no row names args[i]. An option given twice is taken twice: the last wins.
bool TakeOption(const OptionTable& table, const std::vector<std::string>& args, std::size_t& i);

// Every argument through the table; one that no row names goes to other
// (which may throw), by default refused as unexpected. The watcher, when
// one is set, is shown the table first.
void ParseOptions(const OptionTable& table, const std::vector<std::string>& args,
                  const std::function<void(const std::string& arg)>& other = {});

// Shown every table ParseOptions is given, before it parses; it may throw
// to end the command there. So the manual's test reads each command's own
// table: nothing else sets one. An empty function takes it away.
using OptionTableWatcher = std::function<void(const OptionTable& table)>;
void WatchOptionTables(OptionTableWatcher watcher);

// "IN -o OUT" and the command's own options. UsageError on an unknown
// option, a second input, or when IN or OUT is missing (OUT only where it
// is needed: without it, output stays empty); outputHint names OUT in that
// message.
struct InOutFiles {
  std::string input;
  std::string output;
};
enum class OutputNeeded : bool { kNo, kYes };
InOutFiles ParseInOutFiles(const std::vector<std::string>& args, std::string_view outputHint, OptionTable options,
                           OutputNeeded needed = OutputNeeded::kYes);

}  // namespace quorlin::cli
