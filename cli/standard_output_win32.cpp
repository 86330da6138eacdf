/*
 * Decides whether an output path leads to the process's standard output, either by its reserved
 * spelling or because both are the same file on disk.
 */
#include <windows.h>

#include "base/wide_text.h"
#include "cli/cli_session.h"
#include "base/file_replace.h"

namespace quorlin::cli {

bool IsStandardOutput(const std::string& path) {
  if (path == kStandardOutputPath) return true;
  BY_HANDLE_FILE_INFORMATION out{}, file{};
  // Only a file has an identity to compare: a console or a pipe is no path.
  const HANDLE stdoutHandle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (stdoutHandle == nullptr || stdoutHandle == INVALID_HANDLE_VALUE || GetFileType(stdoutHandle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(stdoutHandle, &out))
    return false;
  // Opened for attributes only and sharing everything, so the open does not clash with a handle
  // already writing; OPEN_EXISTING keeps the check from creating the file.
  const HANDLE h = CreateFileW(WideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Volume serial and file index together identify a file.
  const bool same = GetFileInformationByHandle(h, &file) && out.dwVolumeSerialNumber == file.dwVolumeSerialNumber &&
                    out.nFileIndexHigh == file.nFileIndexHigh && out.nFileIndexLow == file.nFileIndexLow;
  CloseHandle(h);
  return same;
}

}  // namespace quorlin::cli
