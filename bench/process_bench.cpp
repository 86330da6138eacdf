// Whole-process start of quorlin-cli against a program that does nothing,
// measured in the same run, interleaved, so a busy machine slows all alike.
//
//   quorlin_process_bench [--runs N] [--cli PATH]
//
// Prints the median wall time of each program, its ratio or difference to
// the trivial start, and its peak resident memory. Exits 1 when a figure
// misses its target.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
  double ms = 0;
  int exitStatus = -1;
};

// stdout goes to outPath, stderr is dropped.
Run Spawn(const std::vector<std::string>& argv, const std::string& outPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

long ReadPeakKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The program's own peak resident memory, in KiB; -1 when unknown. A child's
// rusage would not do: it keeps the peak of the memory it was forked with,
// this benchmark's. So the child is stopped as it exits and its VmHWM read.
long PeakResidentKiB(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  long peak = -1;
  int status = 0;
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int signal = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak = ReadPeakKiB(pid);
    } else if (WSTOPSIG(status) == SIGTRAP && peak < 0) {
      // Stopped after the exec: ask to stop once more at the exit.
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    } else {
      signal = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, signal);
  }
  return peak;
}

struct Case {
  std::string name;
  std::vector<std::string> argv;
  // Targets against the trivial start; 0 for none.
  double maxRatio = 0;
  double maxExtraMs = 0;
  double maxRssMiB = 0;
  std::vector<double> ms;
  long maxRssKiB = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 300;
  std::string cli = QUORLIN_CLI_PATH;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--cli" && i + 1 < argc) {
      cli = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--cli PATH]\n", argv[0]);
      return 2;
    }
  }
  // A memory-backed folder: the figures are the program's, not the disk's flush.
  char scratchTemplate[] = "/dev/shm/quorlin-process-bench.XXXXXX";
  if (!mkdtemp(scratchTemplate)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string scratch = scratchTemplate;
  const std::string s2p = scratch + "/m.s2p";

  std::vector<Case> cases{
      {"a trivial C++ program", {QUORLIN_TRIVIAL_PATH}, 0, 0, 0, {}, 0},
      {"quorlin-cli --version", {cli, "--version"}, 2.0, 0, 0, {}, 0},
  };
#ifdef QUORLIN_STAND_IN_GPIB
  cases.push_back({"quorlin-cli measure, 4 x 1601 FORM4, NI-488.2 stand-in",
                   {cli, "--bus", std::string("ni488:") + QUORLIN_STAND_IN_GPIB, "measure", "-o", s2p},
                   0, 5.0, 6.0, {}, 0});
#endif

  int status = 0;
  // Each program once first: it must work, and the measurement must be full size.
  for (const Case& c : cases) {
    const Run run = Spawn(c.argv, scratch + "/out");
    const std::string out = ReadFile(scratch + "/out");
    const bool full = c.argv.back() != s2p || out.find("(1601 points)") != std::string::npos;
    if (run.exitStatus != 0 || !full) {
      std::fprintf(stderr, "%s does not work here (exit status %d): %s\n", c.name.c_str(), run.exitStatus,
                   out.c_str());
      status = 1;
    }
  }
  if (status == 0) {
    for (int r = 0; r < runs; ++r)
      for (Case& c : cases) {
        c.ms.push_back(Spawn(c.argv).ms);
      }
    for (int r = 0; r < 10; ++r)
      for (Case& c : cases) c.maxRssKiB = std::max(c.maxRssKiB, PeakResidentKiB(c.argv));
    const double base = Median(cases[0].ms);
    std::printf("whole processes, median of %d interleaved runs each\n\n", runs);
    std::printf("%-56s %9s %15s %12s\n", "program", "time", "vs trivial", "peak RSS");
    for (const Case& c : cases) {
      const double ms = Median(c.ms);
      const double rssMiB = static_cast<double>(c.maxRssKiB) / 1024.0;
      std::string verdict;
      bool ok = true;
      if (c.maxRatio > 0) {
        ok = ok && ms / base <= c.maxRatio;
        verdict += " (at most " + std::to_string(c.maxRatio).substr(0, 3) + "x)";
      }
      if (c.maxExtraMs > 0) {
        ok = ok && ms - base <= c.maxExtraMs;
        verdict += " (at most +" + std::to_string(c.maxExtraMs).substr(0, 3) + " ms)";
      }
      if (c.maxRssMiB > 0) {
        ok = ok && rssMiB <= c.maxRssMiB;
        verdict += " (RSS at most " + std::to_string(c.maxRssMiB).substr(0, 3) + " MiB)";
      }
      if (!verdict.empty()) verdict += ok ? " ok" : " MISSED";
      if (!ok) status = 1;
      std::printf("%-56s %6.2f ms %5.2fx %+6.2f ms %8.1f MiB%s\n", c.name.c_str(), ms, ms / base, ms - base, rssMiB,
                  verdict.c_str());
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return status;
}
