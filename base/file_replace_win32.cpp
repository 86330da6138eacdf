#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "base/file_path.h"
#include "base/wide_text.h"
#include "base/file_replace.h"

namespace quorlin {

namespace {

using Stage = FileWriteResult::Stage;

// A folder where Windows cannot open one as a file.
constexpr DWORD kIsDirectory = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED, which mingw does not name
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileWriteResult Failed(Stage stage, DWORD err) { return {stage, static_cast<int>(err)}; }
FileWriteResult Written() { return {}; }

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // 0 or the error only the close reported.
  DWORD Close() {
    DWORD err = 0;
    if (valid() && !CloseHandle(h_)) err = GetLastError();
    h_ = INVALID_HANDLE_VALUE;
    return err;
  }

 private:
  HANDLE h_;
};

std::wstring Wide(const std::string& path) { return WideFromUtf8(path); }

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "." : ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
  return path.substr(slash + 1);
}

std::string Beside(const std::string& dir, const std::string& name) {
  const char last = dir.empty() ? '\\' : dir.back();
  return last == '\\' || last == '/' ? dir + name : dir + "\\" + name;
}

// CreateFileW on a UTF-8 name: INVALID_HANDLE_VALUE with the reason in err.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags, DWORD& err) {
  const std::wstring name = Wide(path);
  const HANDLE h = CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
  err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return h;
}

HANDLE OpenForInfo(const std::string& path, DWORD& err) {
  // Backup semantics let a folder be opened too, so it can be told apart.
  return Open(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, err);
}

// The full path: ReplaceFileW takes no other (wine's says ERROR_DIRECTORY).
std::string FullPath(const std::string& path) { return Utf8FromWide(FullWidePath(Wide(path))); }

// The file a symbolic link ends at, so the file replaced is that one and the
// link stays a link. A dangling link is left as it is: writing it reports
// why. Either way the path comes back full.
std::string FollowLinks(const std::string& relative) {
  const std::string path = FullPath(relative);
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  DWORD err = 0;
  Handle h(OpenForInfo(path, err));
  if (!h.valid()) return path;
  std::vector<wchar_t> buf(MAX_PATH);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return path;
    if (n < buf.size()) return Utf8FromWide(std::wstring_view(buf.data(), n));
    buf.resize(n + 1);
  }
  return path;
}

DWORD WriteAll(HANDLE h, std::string_view text) {
  constexpr std::size_t kChunk = 1u << 30;
  while (!text.empty()) {
    const DWORD want = static_cast<DWORD>(std::min(text.size(), kChunk));
    DWORD n = 0;
    if (!WriteFile(h, text.data(), want, &n, nullptr)) return GetLastError();
    if (n == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(n);
  }
  return 0;
}

// 0 or the first failure, including those only the flush or the close
// report. The handle is closed in every case.
DWORD WriteAndClose(Handle& h, std::string_view text, bool flush) {
  DWORD err = WriteAll(h.get(), text);
  if (err == 0 && flush && !FlushFileBuffers(h.get())) err = GetLastError();
  const DWORD closeErr = h.Close();
  return err != 0 ? err : closeErr;
}

// Makes a completed rename or creation durable where the file system lets a
// folder be flushed; a failure loses nothing that was asked for, so it is
// not reported.
void FlushDirectory(const std::string& dir) {
  DWORD err = 0;
  Handle h(Open(dir, GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, err));
  if (h.valid()) FlushFileBuffers(h.get());
}

// Where no file can be made beside it: the old text is overwritten only once
// the file system has allocated room for the new one, so a full disk leaves
// it as it was.
FileWriteResult RewriteInPlace(const std::string& target, std::string_view text) {
  DWORD err = 0;
  Handle h(Open(target, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH, err));
  if (!h.valid()) return Failed(Stage::kOpening, err);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h.get(), &size)) return Failed(Stage::kWriting, GetLastError());
  const auto wanted = static_cast<LONGLONG>(text.size());
  // A smaller allocation would cut the old text off before the new one is written.
  if (wanted > size.QuadPart) {
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = wanted;
    if (!SetFileInformationByHandle(h.get(), FileAllocationInfo, &allocation, sizeof allocation))
      return Failed(Stage::kWriting, GetLastError());
  }
  err = WriteAll(h.get(), text);
  if (err == 0 && !SetEndOfFile(h.get())) err = GetLastError();
  if (err != 0) return Failed(Stage::kWriting, err);
  err = WriteAndClose(h, {}, true);
  return err == 0 ? Written() : Failed(Stage::kWriting, err);
}

FileWriteResult WriteDevice(const std::string& target, std::string_view text) {
  DWORD err = 0;
  Handle h(Open(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0, err));
  if (!h.valid()) return Failed(Stage::kOpening, err);
  err = WriteAndClose(h, text, false);
  return err == 0 ? Written() : Failed(Stage::kWriting, err);
}

// ".NAME.3f9a1c" beside target: hidden by its dot from listings that care,
// never mistaken for a measurement.
std::string TemporaryName(const std::string& target) {
  static std::mt19937 random(std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount());
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(random() & 0xffffff));
  return Beside(DirectoryOf(target), "." + BaseOf(target) + "." + suffix);
}

// Errors that say no file may be added to the folder, though the target
// itself may still be writable.
bool FolderRefusesFiles(DWORD err) {
  return err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT || err == ERROR_FILENAME_EXCED_RANGE;
}

FileWriteResult Replace(const std::string& target, std::string_view text) {
  // A program holding the file without sharing it (a spreadsheet showing the
  // last one) is told before anything is written; without the right to
  // delete the file it can only be rewritten in place.
  {
    DWORD err = 0;
    const Handle probe(Open(target, DELETE, kShareAll, OPEN_EXISTING, 0, err));
    if (err == ERROR_ACCESS_DENIED) return RewriteInPlace(target, text);
    if (err != 0) return Failed(Stage::kWriting, err);
  }
  std::string temp;
  Handle h(INVALID_HANDLE_VALUE);
  DWORD err = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 16 && err == ERROR_FILE_EXISTS; ++attempt) {
    temp = TemporaryName(target);
    h.Reset(Open(temp, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, err));
  }
  if (err != 0) return FolderRefusesFiles(err) ? RewriteInPlace(target, text) : Failed(Stage::kOpening, err);
  err = WriteAndClose(h, text, true);
  // ReplaceFileW keeps what belongs to the old file (its access rights,
  // attributes, creation time); where the file system cannot do that, a
  // rename over it does the replacing. Either leaves the old file in place
  // when it fails.
  const std::wstring wideTarget = Wide(target), wideTemp = Wide(temp);
  if (err == 0 && !ReplaceFileW(wideTarget.c_str(), wideTemp.c_str(), nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
    err = GetLastError();
    if (err == ERROR_INVALID_PARAMETER || err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION)
      err = MoveFileExW(wideTemp.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                ? 0
                : GetLastError();
  }
  if (err != 0) {
    DeleteFileW(wideTemp.c_str());
    return Failed(Stage::kWriting, err);
  }
  FlushDirectory(DirectoryOf(target));
  return Written();
}

struct Found {
  DWORD error = 0;  // 0 when the file exists
  bool directory = false;
  bool readOnly = false;
  bool device = false;  // NUL, CON, COM1, a pipe: written in place
};

Found Look(const std::string& path) {
  Found f;
  Handle h(OpenForInfo(path, f.error));
  if (!h.valid()) return f;
  // A name Windows keeps for a device (NUL, COM1) is no file to replace.
  if (GetFileType(h.get()) != FILE_TYPE_DISK) {
    f.device = true;
    return f;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) {
    f.error = GetLastError();
    return f;
  }
  f.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  f.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return f;
}

bool Missing(DWORD err) { return err == ERROR_FILE_NOT_FOUND; }

// 0 when a file may be added to dir now, else why not. Tried with a file
// that disappears with its handle, as access rights, a read-only medium and
// quotas all decide it.
DWORD FolderAdmitsFiles(const std::string& dir) {
  const Found f = Look(dir);
  // A folder that is not there is a path not found, as Windows names it in a longer path.
  if (f.error != 0) return Missing(f.error) ? ERROR_PATH_NOT_FOUND : f.error;
  if (!f.directory) return ERROR_DIRECTORY;
  DWORD err = 0;
  const Handle probe(Open(Beside(dir, ".quorlin-probe." + std::to_string(GetCurrentProcessId())), GENERIC_WRITE, 0,
                          CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                          err));
  return err == ERROR_FILE_EXISTS ? 0 : err;
}

}  // namespace

FileWriteResult ReplaceWholeFile(const std::string& path, std::string_view text) {
  if (path == kStandardOutputPath) {
    // Past the C runtime, whose text mode would turn each LF into CR LF.
    std::fflush(stdout);
    const DWORD err = WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text);
    return err == 0 ? Written() : Failed(Stage::kWriting, err);
  }
  const std::string target = FollowLinks(path);
  // A file appearing between the look and the exclusive create is looked at again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Found f = Look(target);
    if (f.error != 0) {
      if (!Missing(f.error)) return Failed(Stage::kOpening, f.error);
      const FileWriteResult created = CreateNewFile(target, text);
      if (created.stage == Stage::kOpening && created.error == ERROR_FILE_EXISTS) continue;
      return created;
    }
    if (f.device) return WriteDevice(target, text);
    if (f.directory) return Failed(Stage::kOpening, kIsDirectory);
    // Refused like the shell's ">", not bypassed by renaming over it.
    if (f.readOnly) return Failed(Stage::kWriting, ERROR_ACCESS_DENIED);
    return Replace(target, text);
  }
  return Failed(Stage::kOpening, ERROR_FILE_EXISTS);
}

FileWriteResult CreateNewFile(const std::string& target, std::string_view text) {
  DWORD err = 0;
  Handle h(Open(target, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                err));
  if (!h.valid()) return Failed(Stage::kOpening, err);
  err = WriteAndClose(h, text, true);
  if (err != 0) {
    DeleteFileW(Wide(target).c_str());  // ours, made by the exclusive create
    return Failed(Stage::kWriting, err);
  }
  FlushDirectory(DirectoryOf(target));
  return Written();
}

namespace {

DWORD WritableError(const std::string& path) {
  if (path == kStandardOutputPath) return 0;
  const std::string target = FollowLinks(path);
  const Found f = Look(target);
  if (f.error != 0) return Missing(f.error) ? FolderAdmitsFiles(DirectoryOf(target)) : f.error;
  if (f.directory) return kIsDirectory;
  if (f.device) return 0;
  if (f.readOnly) return ERROR_ACCESS_DENIED;
  // Opening it as the replace will, without changing it, also finds a
  // program that holds it open without sharing (a spreadsheet showing the
  // last file). Without the right to delete it, it can still be rewritten
  // in place.
  DWORD err = 0;
  Handle h(Open(target, GENERIC_WRITE | DELETE, kShareAll, OPEN_EXISTING, 0, err));
  if (err == ERROR_ACCESS_DENIED) h.Reset(Open(target, GENERIC_WRITE, kShareAll, OPEN_EXISTING, 0, err));
  return err;
}

}  // namespace

Result<void> CheckWritable(const std::string& path) {
  return OpeningCheck(path, static_cast<int>(WritableError(path)));
}

Result<void> CheckCreatableBeside(const std::string& path) {
  return OpeningCheck(path, static_cast<int>(FolderAdmitsFiles(DirectoryOf(path))));
}

bool SameFile(const std::string& a, const std::string& b) {
  DWORD ea0 = 0, eb0 = 0;
  const Handle ha(OpenForInfo(a, ea0)), hb(OpenForInfo(b, eb0));
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  if (ha.valid() && hb.valid() && GetFileInformationByHandle(ha.get(), &ia) &&
      GetFileInformationByHandle(hb.get(), &ib))
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
  // Names of files not there yet: the same folder and name, in any case, as
  // Windows file systems compare them.
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(PathFromUtf8(a), ea), ea);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(PathFromUtf8(b), eb), eb);
  if (ea || eb) return false;
  const std::wstring& wa = ca.native();
  const std::wstring& wb = cb.native();
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace quorlin
