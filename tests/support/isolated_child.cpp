/*
 * Runs a test body in a forked child and offers the mount set-ups such a body needs. The mount
 * helpers return "" or a "SKIP: " text, which a body can return as it stands; RunInChild carries
 * it back to the parent through a pipe. EnterMountNamespace has to succeed before the other mount
 * helpers are called, because their mounts land in whatever namespace the process is in.
 */
#include "support/isolated_child.h"

#include <linux/securebits.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/run_process.h"

namespace quorlin::test {

namespace {

// Takes the reason from errno, so call it directly after the call that failed.
std::string Skip(const std::string& what) { return "SKIP: " + what + ": " + std::strerror(errno); }

}  // namespace

std::string RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    const std::string result = body();
    (void)!write(fds[1], result.data(), result.size());
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  // While the parent held its own write end, the read below would never see the end of the pipe.
  close(fds[1]);
  std::string result;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading: a child whose result is larger than the pipe holds would
  // otherwise block in write and never exit.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child died: status " + std::to_string(status);
  return result;
}

std::string EnterMountNamespace() {
  // Without root, a mount namespace can only be had together with a user namespace that grants the
  // right to mount.
  const int flags = geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
  if (unshare(flags) != 0) return Skip("cannot make a mount namespace");
  // In a shared mount tree, later mounts would propagate back to the namespace this one was copied
  // from.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Skip("cannot make mounts private");
  return "";
}

std::string MountTmpfs(const std::string& dir, const std::string& size) {
  const std::string options = "size=" + size + ",mode=0755";
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return Skip("cannot mount a tmpfs");
  return "";
}

std::string MountExt2Image(const std::string& image, const std::string& dir) {
  const ProcessResult made = RunProcess({"/usr/sbin/mkfs.ext2", "-q", "-F", image, "1024"});
  if (made.exitStatus != 0) return "SKIP: mkfs.ext2 failed: " + made.err;
  // mount sets up the loop device and frees it when the namespace goes.
  const ProcessResult mounted = RunProcess({"/usr/bin/mount", "-t", "ext2", "-o", "loop", image, dir});
  if (mounted.exitStatus != 0) return "SKIP: cannot loop-mount an ext2 image: " + mounted.err;
  return "";
}

std::string BindReadOnlyFolderWithWritableFile(const std::string& dir, const std::string& file,
                                               const std::string& backing) {
  // The order matters: binding dir onto itself makes it a mount of its own, so the remount turns
  // just that mount read-only. The file's bind comes last and is a separate mount, which stays
  // writable.
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 ||
      mount(backing.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return Skip("cannot set up the bind mounts");
  return "";
}

void WithoutRootsPrivileges() {
  // SECBIT_NOROOT stops exec from giving uid 0 its capabilities back; ambient ones would survive
  // exec, so they are cleared too.
  if (geteuid() == 0 && (prctl(PR_SET_SECUREBITS, SECBIT_NOROOT, 0, 0, 0) != 0 ||
                         prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0))
    _exit(121);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Describe(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& x : items) s += "[" + x + "]";
  return s;
}

}  // namespace quorlin::test
