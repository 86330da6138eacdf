#include "cli/plot_module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace quorlin::cli {

namespace {

namespace fs = std::filesystem;

// Where this program's file lies; argv[0] may be a bare name or a link.
Result<fs::path> OwnFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Failure{"cannot find this program's own file (/proc/self/exe): " + ec.message()};
  return self.parent_path();
}

Result<const QuorlinPlotModule*> Load() {
  const Result<fs::path> own = OwnFolder();
  if (!own)
    return Failure{std::string("cannot draw: the plot module ") + plot::kPlotModuleFile + " cannot be found: " +
                   own.failure().text};
  const fs::path& folder = *own;
  const std::vector<fs::path> candidates{
      folder / plot::kPlotModuleFile,
      (folder / QUORLIN_PLOT_MODULE_FROM_BIN / plot::kPlotModuleFile).lexically_normal()};
  for (const fs::path& path : candidates) {
    std::error_code ec;
    // A path that cannot be checked is tried anyway: the loader names the reason.
    if (!fs::exists(path, ec) && !ec) continue;
    // RTLD_LOCAL: the module's copies of the shared layers stay its own.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      return Failure{"cannot draw: the plot module " + path.string() + " cannot be loaded: " +
                     (why ? why : "unknown reason")};
    }
    const auto entry = reinterpret_cast<QuorlinPlotModuleEntry>(dlsym(handle, plot::kPlotModuleEntry));
    const QuorlinPlotModule* module = entry ? entry() : nullptr;
    if (!module) {
      dlclose(handle);
      return Failure{"cannot draw: the plot module " + path.string() + " does not export " +
                     plot::kPlotModuleEntry + " (a module of another version?)"};
    }
    return module;
  }
  return Failure{std::string("cannot draw: the plot module ") + plot::kPlotModuleFile + " is not installed (looked for " +
                 candidates[0].string() + " and " + candidates[1].string() + ")"};
}

}  // namespace

Result<const QuorlinPlotModule*> LoadPlotModule() {
  static const Result<const QuorlinPlotModule*> loaded = Load();
  return loaded;
}

Result<void> PictureTypeKnown(const QuorlinPlotModule& module, const std::string& outPath) {
  // The reason is kept, not thrown: nothing may unwind through the module's frames.
  const auto keep = [](void* context, const char* reason) { *static_cast<std::string*>(context) = reason; };
  std::string reason;
  if (module.pictureTypeKnown(outPath.c_str(), keep, &reason) != 0) return Ok();
  return Failure{reason};
}

}  // namespace quorlin::cli
