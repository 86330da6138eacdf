/*
 * Forks, sets up the child's descriptors, directory and environment in that order, then replaces
 * it with the requested program.
 */
#include "adapter/child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace quorlin::adapter {

pid_t StartChild(const std::vector<std::string>& argv, const ChildStdio& stdio,
                 const std::vector<std::string>& extraEnv, const std::string& workingDirectory,
                 const std::function<void()>& beforeExec) {
  // Built before the fork: the child of a threaded parent should not allocate.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the arguments by this null.
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int in = stdio.in >= 0 ? stdio.in : open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, 0);
  if (stdio.out >= 0) dup2(stdio.out, 1);
  if (stdio.err >= 0) dup2(stdio.err, 2);
  if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
  for (const std::string& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
  if (beforeExec) beforeExec();
  execv(args[0], args.data());
  // _exit and not exit: the forked copy must not run the parent's exit handlers or flush its
  // buffered output a second time.
  _exit(127);
}

}  // namespace quorlin::adapter
