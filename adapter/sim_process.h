#pragma once
// A quorlin-sim child process: started with arguments, its endpoint read
// from the first line it prints, ended with SIGTERM. The child's stdin is a
// pipe held here, so the child also ends when this process dies.

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"

namespace quorlin::adapter {

class SimProcess {
 public:
  SimProcess() = default;
  ~SimProcess() { Stop(); }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Runs quorlin-sim (QUORLIN_SIM env, else this build's; or the command
  // program, such as wine and a Windows build's) with args and
  // --exit-on-stdin-close; waits at most a few seconds for its endpoint.
  Result<void> Start(const std::vector<std::string>& args, const std::vector<std::string>& program = {});
  // "/dev/pts/7" or "127.0.0.1:40123".
  const std::string& endpoint() const { return endpoint_; }
  pid_t pid() const { return pid_; }
  // SIGTERM, then waits (SIGKILL after a few seconds). The exit status, or
  // -1 when it did not exit normally or was not running.
  int Stop();

 private:
  pid_t pid_ = -1;
  int stdinPipe_ = -1;
  std::string endpoint_;
};

std::string SimPath();

}  // namespace quorlin::adapter
