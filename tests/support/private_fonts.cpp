/*
 * Builds a font folder, a cache folder and a configuration naming both, then has fc-cache fill the
 * cache. The constructor does all of this in order. A failure with the folders, the font copy or
 * fc-cache ends up in error_, while a configuration that cannot be written throws.
 */
#include "support/private_fonts.h"

#include <filesystem>
#include <system_error>

#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {

namespace {

// fonts-dejavu-core's, which building Quorlin needs anyway (tools/install-deps).
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFcCache = "/usr/bin/fc-cache";

}  // namespace

PrivateFonts::PrivateFonts(const std::string& dir) : config_(dir + "/fonts.conf") {
  const std::string fonts = dir + "/fonts";
  const std::string cache = dir + "/cache";
  std::error_code e;
  std::filesystem::create_directories(fonts, e);
  if (!e) std::filesystem::create_directories(cache, e);
  if (!e) std::filesystem::copy_file(kFont, fonts + "/DejaVuSans.ttf", e);
  if (e) {
    error_ = "cannot set up private fonts: " + e.message();
    return;
  }
  WriteWholeFileForTest(config_, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                 "<fontconfig>\n  <dir>" + fonts + "</dir>\n  <cachedir>" + cache +
                                     "</cachedir>\n</fontconfig>\n");
  // fc-cache runs with the same FONTCONFIG_FILE that callers pass on later, so it fills the very
  // cache folder their programs will look in.
  const ProcessResult filled = RunProcess({kFcCache, fonts}, {Environment()});
  if (filled.exitStatus != 0) error_ = std::string(kFcCache) + " failed: " + filled.err;
}

}  // namespace quorlin::test
