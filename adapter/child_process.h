#pragma once
// Starting a child program, for the test and benchmark helpers that run
// quorlin-cli and quorlin-sim (tests/support/run_process.h, sim_process.h).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quorlin::adapter {

// What the child gets as its standard input, output and error: a descriptor
// of the parent's, or -1 for /dev/null as input and the parent's own output
// and error.
struct ChildStdio {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Forks and runs argv (argv[0] the program's path). In the child, before the
// program starts: the working directory (exit status 126 when it cannot be
// entered), extraEnv ("NAME=value", or "NAME" to unset it), then
// beforeExec. Exit status 127 when the program cannot be run. The child's
// pid, or -1 when fork failed.
pid_t StartChild(const std::vector<std::string>& argv, const ChildStdio& stdio,
                 const std::vector<std::string>& extraEnv = {}, const std::string& workingDirectory = {},
                 const std::function<void()>& beforeExec = {});

}  // namespace quorlin::adapter
