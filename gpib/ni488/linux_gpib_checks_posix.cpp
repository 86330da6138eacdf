#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "gpib/ni488/linux_gpib_checks.h"
#include "gpib/system_text.h"

namespace quorlin::gpib::ni488 {

namespace {

// A configuration file is a few hundred bytes; anything far larger is not
// looked into for boards.
constexpr std::size_t kMaxConfigBytes = 1 << 20;

// The file's text; false with errno in error when it cannot be read.
bool ReadConfig(const std::string& path, std::string& text, int& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0 || text.size() > kMaxConfigBytes) {
      close(fd);
      return n == 0 || text.size() > kMaxConfigBytes;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string GroupName(gid_t gid) {
  // The group database may be large; getgrgid_r's buffer grows until it fits.
  std::string buffer(1024, '\0');
  for (;;) {
    group g{};
    group* found = nullptr;
    const int e = getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found);
    if (e == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return found != nullptr ? std::string(found->gr_name) : std::to_string(gid);
  }
}

}  // namespace

std::string LinuxGpibConfigFile() {
  const char* named = std::getenv("IB_CONFIG");
  return named != nullptr ? named : std::string(kLinuxGpibDefaultConfig);
}

std::string LinuxGpibBoardProblem(int board) {
  const std::string config = LinuxGpibConfigFile();
  const std::string what =
      "configuration file " + config + (std::getenv("IB_CONFIG") != nullptr ? " (from IB_CONFIG)" : "");
  std::string text;
  int error = 0;
  if (!ReadConfig(config, text, error)) return what + ": " + SystemErrorText(error);
  if (text.size() <= kMaxConfigBytes) {
    const std::vector<int> boards = LinuxGpibBoards(text);
    if (std::find(boards.begin(), boards.end(), board) == boards.end())
      return config + " describes no board " + std::to_string(board) + " (an entry interface { minor = " +
             std::to_string(board) + " ... })";
  }

  const std::string node = "/dev/gpib" + std::to_string(board);
  struct stat st{};
  if (stat(node.c_str(), &st) != 0) {
    if (errno == ENOENT) return node + " does not exist: is the kernel module loaded and gpib_config run?";
    return node + ": " + SystemErrorText(errno);
  }
  // Opened as the library opens it: whatever the file modes say, only the open tells.
  const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    if (e == EACCES || e == EPERM) return node + ": " + SystemErrorText(e) + " (group " + GroupName(st.st_gid) + ")";
    if (e == ENODEV || e == ENXIO) return node + " has no driver behind it";
    return node + ": " + SystemErrorText(e);
  }
  close(fd);
  if (!S_ISCHR(st.st_mode)) return node + " is not a character device";
  return {};
}

}  // namespace quorlin::gpib::ni488
