#include "fake_library.h"

#include <dlfcn.h>

namespace quorlin::test {

namespace {

// Borrows the existing mapping only; the reference is dropped at once so the
// bus's own dlclose still unloads the library.
template <typename Fn>
bool WithSymbol(const std::string& path, const char* name, Fn use) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  void* symbol = dlsym(handle, name);
  if (symbol) use(symbol);
  dlclose(handle);
  return symbol != nullptr;
}

}  // namespace

bool FakeLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

std::string FakeLog(const std::string& path) {
  // The text is copied while the handle is held, because the pointer belongs to the library.
  std::string log;
  WithSymbol(path, "fake_gpib_log",
             [&](void* fn) { log = reinterpret_cast<const char* (*)()>(fn)(); });
  return log;
}

void FakeControl(const std::string& path, const char* what) {
  WithSymbol(path, "fake_gpib_control",
             [&](void* fn) { reinterpret_cast<void (*)(const char*)>(fn)(what); });
}

void PlaceLibrary(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The temporary file lies beside the target, so the rename stays within one filesystem and
  // replaces the name in one step.
  const std::filesystem::path temporary = to.string() + ".part";
  std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(temporary, to);
}

}  // namespace quorlin::test
