/*
 * Inserts text into a file name and leaves the path's spelling alone.
 */
#include "base/file_path.h"

namespace quorlin {

std::string InsertBeforeExtension(const std::string& path, std::string_view suffix) {
  const std::string name = Utf8FromPath(PathFromUtf8(path).filename());
  const std::size_t dot = name.rfind('.');
  // In "dir/a.s2p" this is 9 - 5 + 1 = 5.
  const std::size_t at = path.size() - name.size() + (dot == std::string::npos || dot == 0 ? name.size() : dot);
  return path.substr(0, at) + std::string(suffix) + path.substr(at);
}

}  // namespace quorlin
