/*
 * Implements the path and stream-error helpers with errno, where EIO stands in for an unset
 * number.
 */
#include "base/file_path.h"

#include <cerrno>

namespace quorlin {

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

std::FILE* OpenFile(const std::string& path, const char* mode, int& error) {
  // Cleared so that an earlier failure's number is not taken for this one's.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), mode);
  error = file == nullptr ? (errno != 0 ? errno : EIO) : 0;
  return file;
}

int FileError() { return errno != 0 ? errno : EIO; }

void ClearFileError() { errno = 0; }

}  // namespace quorlin
