#include <windows.h>

#include <vector>

#include "base/wide_text.h"
#include "gpib/ni488/library_loader.h"
#include "gpib/system_text.h"

#define QUORLIN_GPIB_CC __stdcall
#include "gpib/ni488/library_calls.inl"

namespace quorlin::gpib::ni488 {

// GPIB-32.DLL's LONG counts and status cells are Windows longs; the Classic
// ABI's long is the same width here (and on 32-bit Windows __stdcall applies).
static_assert(sizeof(long) == 4, "Windows longs are 32 bits");

const std::vector<std::string>& DefaultNames() {
  // NI's current library first; GPIB-32.DLL is its older name and the one
  // other vendors' compatible libraries take.
  static const std::vector<std::string> names{"ni4882.dll", "GPIB-32.DLL"};
  return names;
}

std::string_view InstallHint() { return "install NI-488.2 (or a GPIB-32.DLL-compatible library)"; }

void* Open(const std::string& name, int& error, std::string& message) {
  const bool bare = name.find_first_of("\\/:") == std::string::npos;
  std::wstring file = WideFromUtf8(name);
  // A bare name is looked for beside the program and in the system folders,
  // never in the current folder, where anyone's file of that name would be
  // loaded. A path loads exactly that file, its own dependencies found beside it.
  DWORD flags = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
  if (!bare) {
    file = FullWidePath(file);
    flags = LOAD_WITH_ALTERED_SEARCH_PATH;
  }
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, flags);
  if (module) return reinterpret_cast<void*>(module);
  const DWORD code = GetLastError();
  error = code != 0 ? static_cast<int>(code) : ERROR_MOD_NOT_FOUND;
  message = name + ": cannot be loaded: " + SystemErrorText(error);
  return nullptr;
}

bool IsNotFound(int error) {
  return error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string PathOf(void* handle, const std::string& name) {
  std::vector<wchar_t> path(MAX_PATH);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(handle), path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) break;
    if (n < path.size()) return Utf8FromWide(std::wstring_view(path.data(), n));
    path.resize(path.size() * 4);
  }
  return name;
}

void* Find(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

int MissingSymbolError() { return ERROR_PROC_NOT_FOUND; }

void Close(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace quorlin::gpib::ni488
