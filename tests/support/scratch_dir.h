#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <string>
#include <string_view>

namespace quorlin::test {

class ScratchDir {
 public:
  // base: the folder to make it in (the system temporary folder by default).
  explicit ScratchDir(const std::string& base = "");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes bytes exactly as given into name; returns the full path.
  std::string Write(const std::string& name, std::string_view bytes) const;

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
// Writes bytes exactly as given; throws when they cannot be written.
void WriteWholeFileForTest(const std::string& path, std::string_view bytes);

}  // namespace quorlin::test
