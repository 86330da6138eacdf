/*
 * Runs the simulator as a child joined by two pipes. Start reads the child's stdout up to the
 * first newline, keeps that line as the endpoint and holds the write end of its stdin. Stop clears
 * all of this and also serves a restart or a missing endpoint; a negative pid_ means no child is
 * held.
 */
#include "adapter/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "adapter/child_process.h"

namespace quorlin::adapter {

std::string SimPath() {
  if (const char* env = std::getenv("QUORLIN_SIM")) return env;
  return QUORLIN_SIM_PATH;
}

Result<void> SimProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& program) {
  Stop();
  int out[2];
  int in[2];
  if (pipe2(out, O_CLOEXEC) != 0) return Failure{"pipe failed"};
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return Failure{"pipe failed"};
  }
  std::vector<std::string> argv = program.empty() ? std::vector<std::string>{SimPath()} : program;
  const std::string path = argv.back();
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("--exit-on-stdin-close");
  const pid_t pid = StartChild(argv, {in[0], out[1], -1});
  if (pid < 0) {
    for (const int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return Failure{"fork failed"};
  }
  // With this copy of out[1] closed, a child that exits early gives end of file below instead of
  // using up the deadline.
  close(in[0]);
  close(out[1]);
  pid_ = pid;
  stdinPipe_ = in[1];

  std::string line;
  // One deadline covers all reads, so a line that comes in pieces gets 10 seconds in total.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  const std::size_t nl = line.find('\n');
  if (nl == std::string::npos) {
    Stop();
    return Failure{"quorlin-sim (" + path + ") printed no endpoint"};
  }
  endpoint_ = line.substr(0, nl > 0 && line[nl - 1] == '\r' ? nl - 1 : nl);
  return Ok();
}

int SimProcess::Stop() {
  if (pid_ < 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 300 && done == 0; ++i) {
    done = waitpid(pid_, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still running after about 3 seconds (300 waits of 10 ms). done stays 0 through the kill, so
  // the result is -1.
  if (done == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    status = -1;
  }
  pid_ = -1;
  if (stdinPipe_ >= 0) close(stdinPipe_);
  stdinPipe_ = -1;
  endpoint_.clear();
  return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quorlin::adapter
