#pragma once
// Runs a program and collects what it printed and how it ended.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::test {

struct ProcessResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// A signal sent to the program once its stderr holds text, delayMs later.
struct SignalWhen {
  std::string text;
  int signal = 0;
  int delayMs = 0;
};

// argv[0] is the program's path; extraEnv entries are "NAME=value", or "NAME" to unset it.
// beforeExec runs in the program's process just before it starts (limits, user ids, descriptors).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                         const std::string& workingDirectory = {}, const std::function<void()>& beforeExec = {},
                         const std::optional<SignalWhen>& signal = {});

// The quorlin-cli binary of this build.
std::string CliPath();

// The lines of text, each without its end; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& text, std::string_view lineEnd = "\n");

// text with its CR LF line ends as LF, as a Windows program's text mode writes them.
std::string Lf(std::string text);

}  // namespace quorlin::test
