#pragma once
// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorlin::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes bytes exactly as given (no line-end translation); returns the full path.
  std::string WriteFile(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace quorlin::testing
