#include <dlfcn.h>

#include <cerrno>

#include "gpib/library_loader.h"

#define QUORLIN_GPIB_CC
#include "gpib/library_calls.inl"

namespace quorlin::gpib::library {

const std::vector<std::string>& DefaultNames() {
  static const std::vector<std::string> names{
      "libgpib.so.0", "libni4882.so", "libgpibapi.so.2", "libgpibapi.so"};
  return names;
}

void* Open(const std::string& name, int& error, std::string& message) {
  errno = 0;
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle) return handle;
  // dlopen keeps errno from its failed open() at best; without it there is
  // no number, so a missing file stands for every failure.
  error = errno != 0 ? errno : ENOENT;
  const char* text = dlerror();
  message = text ? text : name + ": cannot be loaded";
  return nullptr;
}

void* Find(void* handle, const char* name) {
  dlerror();
  return dlsym(handle, name);
}

int MissingSymbolError() { return ENOENT; }

void Close(void* handle) { dlclose(handle); }

}  // namespace quorlin::gpib::library
