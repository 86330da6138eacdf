#include <windows.h>

#include "gpib/ni488/library_loader.h"

#define QUORLIN_GPIB_CC __stdcall
#include "gpib/ni488/library_calls.inl"

namespace quorlin::gpib::ni488 {

const std::vector<std::string>& DefaultNames() {
  static const std::vector<std::string> names{"GPIB-32.DLL"};
  return names;
}

void* Open(const std::string& name, int& error, std::string& message) {
  SetLastError(0);
  HMODULE module = LoadLibraryA(name.c_str());
  if (module) return reinterpret_cast<void*>(module);
  const DWORD code = GetLastError();
  error = code != 0 ? static_cast<int>(code) : ERROR_MOD_NOT_FOUND;
  message = name + ": cannot be loaded (error " + std::to_string(error) + ")";
  return nullptr;
}

bool IsNotFound(int error) { return error == ERROR_MOD_NOT_FOUND; }

std::string PathOf(void* handle, const std::string& name) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(handle), path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(path, n) : name;
}

void* Find(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

int MissingSymbolError() { return ERROR_PROC_NOT_FOUND; }

void Close(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace quorlin::gpib::ni488
