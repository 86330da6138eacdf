/*
 * Starts a program with its output and error streams on two pipes and reads both until they close,
 * then collects the exit status. Reading them together in one poll loop keeps the program from
 * blocking on a full pipe while the other is being read. The remaining functions find the
 * command-line program and tidy its text for comparison.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "adapter/child_process.h"

extern char** environ;

namespace quorlin::test {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                         const std::string& workingDirectory, const std::function<void()>& beforeExec,
                         const std::optional<SignalWhen>& signal) {
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps these descriptors from staying open in the program under their original
  // numbers, where they could hold the pipes open.
  if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid =
      adapter::StartChild(argv, {-1, outPipe[1], errPipe[1]}, extraEnv, workingDirectory, beforeExec);
  if (pid < 0) {
    for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    throw std::runtime_error("fork failed");
  }
  // The parent's write ends must go, or the reads below would never reach the end of the streams.
  close(outPipe[1]);
  close(errPipe[1]);
  ProcessResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  bool signalled = false;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
        // The search covers all of stderr so far, so a text split over two reads is still found.
        // The signal goes out once, and nothing is read during its delay.
        if (i == 1 && signal && !signalled && result.err.find(signal->text) != std::string::npos) {
          if (signal->delayMs > 0) usleep(static_cast<useconds_t>(signal->delayMs) * 1000);
          kill(pid, signal->signal);
          signalled = true;
        }
      } else {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so the closed stream drops out while the other is
        // still read.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit status and is reported as -1.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string CliPath() {
  // The environment variable wins over the path built in, so the same tests can be run on another
  // binary.
  if (const char* env = std::getenv("QUORLIN_CLI")) return env;
#ifdef QUORLIN_CLI_PATH
  return QUORLIN_CLI_PATH;
#else
  return "quorlin-cli";
#endif
}

std::string Lf(std::string text) {
  // Each pair loses its CR and the search goes on from the LF, so "\r\r\n" becomes "\r\n" and a
  // lone CR stays.
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

std::vector<std::string> SplitLines(const std::string& text, std::string_view lineEnd) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", and an empty text no lines. lineEnd must
  // not be empty, or start would stop advancing.
  while (start < text.size()) {
    const std::size_t end = text.find(lineEnd, start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + lineEnd.size();
  }
  return lines;
}

}  // namespace quorlin::test
