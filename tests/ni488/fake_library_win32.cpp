#include <windows.h>

#include <deque>
#include <mutex>
#include <vector>

#include "base/wide_text.h"
#include "fake_library.h"

namespace quorlin::test {

namespace {

// The library as this process has it mapped now, without a reference of our
// own, so the bus's FreeLibrary still unloads it.
HMODULE Mapped(const std::string& path) { return GetModuleHandleW(WideFromUtf8(path).c_str()); }

template <typename Fn>
bool WithSymbol(const std::string& path, const char* name, Fn use) {
  const HMODULE module = Mapped(path);
  if (module == nullptr) return false;
  const FARPROC symbol = GetProcAddress(module, name);
  if (symbol != nullptr) use(reinterpret_cast<void*>(symbol));
  return symbol != nullptr;
}

}  // namespace

bool FakeLoaded(const std::string& path) { return Mapped(path) != nullptr; }

std::string FakeLog(const std::string& path) {
  std::string log;
  WithSymbol(path, "fake_gpib_log", [&](void* fn) { log = reinterpret_cast<const char* (*)()>(fn)(); });
  return log;
}

void FakeControl(const std::string& path, const char* what) {
  WithSymbol(path, "fake_gpib_control", [&](void* fn) { reinterpret_cast<void (*)(const char*)>(fn)(what); });
}

// The returned pointer refers to a string in the static deque. Appending to a deque leaves its
// elements in place, so earlier pointers stay valid; a growing vector would move short strings and
// break them.
const char* FakeBesideProgram(const char* file) {
  static std::mutex mutex;
  static std::deque<std::string> paths;  // never moves what it holds
  std::vector<wchar_t> self(32768);
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  std::string path = Utf8FromWide(std::wstring_view(self.data(), n));
  // Keeps everything up to and including the last backslash. Without one, npos + 1 wraps to 0 and
  // only the file name remains.
  path = path.substr(0, path.find_last_of('\\') + 1) + file;
  // Only the shared deque needs the lock; the path is built in locals.
  const std::lock_guard<std::mutex> lock(mutex);
  return paths.emplace_back(std::move(path)).c_str();
}

void PlaceLibrary(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::path temporary = to;
  temporary += ".part";
  std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(temporary, to);
}

}  // namespace quorlin::test
