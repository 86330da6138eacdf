#pragma once
// A font set-up of the test's own for the programs it starts that draw.
// fontconfig writes a font cache whenever the one it finds for a font
// folder is missing or older than the folder: on a fresh machine, or while
// fc-cache rebuilds the system's caches. Under a file-size limit that write
// fails, and fontconfig's "write cache" complaint reaches stderr. Here one
// font file is copied into a folder of the test's own, a configuration
// names only that folder and a cache folder of the test's own, and
// fc-cache fills that cache before any program runs: a drawing program
// then reads a complete cache and writes none, whatever the machine's
// caches are doing.

#include <string>

namespace quorlin::test {

class PrivateFonts {
 public:
  // Sets up under dir (made here); see error().
  explicit PrivateFonts(const std::string& dir);

  // Empty, or why the set-up failed.
  const std::string& error() const { return error_; }
  // "FONTCONFIG_FILE=DIR/fonts.conf", for the programs' environment.
  std::string Environment() const { return "FONTCONFIG_FILE=" + config_; }

 private:
  std::string config_;
  std::string error_;
};

}  // namespace quorlin::test
