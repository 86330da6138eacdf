/*
 * Recognizes standard output by its reserved name or by equal device and inode, so /dev/stdout and
 * a redirection's target both match.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_session.h"
#include "base/file_replace.h"

namespace quorlin::cli {

bool IsStandardOutput(const std::string& path) {
  if (path == kStandardOutputPath) return true;
  struct stat out {}, file {};
  return fstat(STDOUT_FILENO, &out) == 0 && stat(path.c_str(), &file) == 0 && out.st_dev == file.st_dev &&
         out.st_ino == file.st_ino;
}

}  // namespace quorlin::cli
