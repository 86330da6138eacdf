#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "base/file_path.h"
#include "base/wide_text.h"

namespace quorlin {

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(WideFromUtf8(utf8)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

// The C runtime keeps the Win32 code behind its errno in _doserrno.
std::FILE* OpenFile(const std::string& path, const char* mode, int& error) {
  _doserrno = 0;
  std::FILE* file = _wfopen(WideFromUtf8(path).c_str(), WideFromUtf8(mode).c_str());
  error = file == nullptr ? (_doserrno != 0 ? static_cast<int>(_doserrno) : ERROR_OPEN_FAILED) : 0;
  return file;
}

int FileError() {
  if (_doserrno != 0) return static_cast<int>(_doserrno);
  // Failures the C runtime finds itself carry no Win32 code: named as the system would.
  switch (errno) {
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOSPC: return ERROR_DISK_FULL;
    case EPIPE: return ERROR_NO_DATA;
    default: return ERROR_IO_DEVICE;
  }
}

void ClearFileError() {
  errno = 0;
  _doserrno = 0;
}

}  // namespace quorlin
