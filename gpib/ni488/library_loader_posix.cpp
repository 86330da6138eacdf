/*
 * Loads a shared library through the dl* calls and turns the loader's textual failures into errno
 * values. The handle from Open feeds PathOf and Find, and addresses from Find must not be used
 * once Close has unloaded the library.
 */
#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <string_view>

#include "gpib/ni488/library_loader.h"
#include "gpib/system_text.h"

#define QUORLIN_GPIB_CC
#include "gpib/ni488/library_calls.inl"

namespace quorlin::gpib::ni488 {

const std::vector<std::string>& DefaultNames() {
  static const std::vector<std::string> names{
      "libgpib.so.0", "libni4882.so", "libgpibapi.so.2", "libgpibapi.so"};
  return names;
}

std::string_view InstallHint() { return "install linux-gpib or NI-488.2"; }

namespace {

// dlopen leaves no errno; its text ends in the system error's words when
// a file could not be opened, and names a format fault otherwise.
int ErrorOfText(std::string_view text) {
  // A text ending in ": No such file or directory" matches ENOENT's words and returns ENOENT.
  for (const int e : {ENOENT, EACCES, EISDIR, ENOTDIR, ELOOP})
    if (const std::string words = SystemErrorText(e); text.size() >= words.size() &&
                                                      text.substr(text.size() - words.size()) == words)
      return e;
  // Any unmatched text lands here, so the result is never 0.
  return ENOEXEC;
}

}  // namespace

void* Open(const std::string& name, int& error, std::string& message) {
  // Must stay in scope through ErrorOfText, whose comparison needs both texts in one language.
  const CMessagesScope english;
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle) return handle;
  const char* text = dlerror();
  message = text ? text : name + ": cannot be loaded";
  error = ErrorOfText(message);
  return nullptr;
}

bool IsNotFound(int error) { return error == ENOENT; }

std::string PathOf(void* handle, const std::string& name) {
  link_map* map = nullptr;
  // An empty l_name falls back to the requested name.
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
      map->l_name[0] != '\0')
    return map->l_name;
  return name;
}

void* Find(void* handle, const char* name) {
  // Discards any older pending error text.
  dlerror();
  return dlsym(handle, name);
}

int MissingSymbolError() { return ENOENT; }

void Close(void* handle) { dlclose(handle); }

}  // namespace quorlin::gpib::ni488
