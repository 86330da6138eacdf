#include "cli/plot_module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace quorlin::cli {

namespace {

namespace fs = std::filesystem;

// Where this program's file lies; argv[0] may be a bare name or a link.
bool OwnFolder(fs::path& folder, std::string& error) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    error = "cannot find this program's own file (/proc/self/exe): " + ec.message();
    return false;
  }
  folder = self.parent_path();
  return true;
}

struct Loaded {
  const QuorlinPlotModule* module = nullptr;
  std::string error;
};

Loaded Load() {
  Loaded result;
  fs::path folder;
  if (!OwnFolder(folder, result.error)) {
    result.error = std::string("cannot draw: the plot module ") + plot::kPlotModuleFile + " cannot be found: " +
                   result.error;
    return result;
  }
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
      result.error = "cannot draw: the plot module " + path.string() + " cannot be loaded: " +
                     (why ? why : "unknown reason");
      return result;
    }
    const auto entry = reinterpret_cast<QuorlinPlotModuleEntry>(dlsym(handle, plot::kPlotModuleEntry));
    const QuorlinPlotModule* module = entry ? entry() : nullptr;
    if (!module) {
      result.error = "cannot draw: the plot module " + path.string() + " does not export " +
                     plot::kPlotModuleEntry + " (a module of another version?)";
      dlclose(handle);
      return result;
    }
    result.module = module;
    return result;
  }
  result.error = std::string("cannot draw: the plot module ") + plot::kPlotModuleFile + " is not installed (looked for " +
                 candidates[0].string() + " and " + candidates[1].string() + ")";
  return result;
}

}  // namespace

Result<const QuorlinPlotModule*> LoadPlotModule() {
  static const Loaded loaded = Load();
  if (!loaded.module) return Failure{loaded.error};
  return loaded.module;
}

Result<void> PictureTypeKnown(const QuorlinPlotModule& module, const std::string& outPath) {
  // The reason is kept, not thrown: nothing may unwind through the module's frames.
  const auto keep = [](void* context, const char* reason) { *static_cast<std::string*>(context) = reason; };
  std::string reason;
  if (module.pictureTypeKnown(outPath.c_str(), keep, &reason) != 0) return Ok();
  return Failure{reason};
}

}  // namespace quorlin::cli
