/*
 * Makes a uniquely named folder for a test and empties and removes it in the destructor. The file
 * helpers read and write in binary mode, so line ends reach the test unchanged on every platform.
 * Paths are UTF-8 strings here and are converted where they meet the file system.
 */
#include "support/scratch_dir.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/file_path.h"

namespace quorlin::test {

ScratchDir::ScratchDir(const std::string& base) {
  const std::string root = base.empty() ? Utf8FromPath(std::filesystem::temp_directory_path()) : base;
  // random_device may be deterministic on some platforms, so the clock is mixed in to keep two
  // runs from trying the same names.
  std::mt19937_64 random(std::random_device{}() ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  // As mkdtemp does, on every platform: a new name, made exclusively, for its owner alone.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // The mask keeps 24 bits, which fill exactly the six hex digits.
    std::snprintf(name, sizeof name, "quorlin-test-%06x", static_cast<unsigned>(random() & 0xffffff));
    const std::string path = root + "/" + name;
    std::error_code ec;
    // For a folder that already exists this returns false with no error, and the loop tries
    // another name. A real error, such as a missing root, would meet each name alike and ends the
    // loop.
    if (std::filesystem::create_directory(PathFromUtf8(path), ec)) {
      std::filesystem::permissions(PathFromUtf8(path), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      path_ = path;
      return;
    }
    if (ec) break;
  }
  throw std::runtime_error("cannot make a scratch folder in " + root);
}

ScratchDir::~ScratchDir() {
  // The error_code overloads are used throughout because an exception leaving a destructor would
  // end the test program.
  std::error_code ec;
  // Folders a test made read-only must be writable again to be emptied.
  for (auto it = std::filesystem::recursive_directory_iterator(PathFromUtf8(path_), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The mode is widened before increment descends into the folder, which it could not do without
    // read permission. Links are left out, as permissions would follow them to folders outside
    // this one.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(PathFromUtf8(path_), ec);
}

std::string ScratchDir::Write(const std::string& name, std::string_view bytes) const {
  const std::string path = *this / name;
  WriteWholeFileForTest(path, bytes);
  return path;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWholeFileForTest(const std::string& path, std::string_view bytes) {
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a write that fails only then still shows in the
  // stream's state below.
  out.close();
  // A test set up on a file that was never written would prove nothing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace quorlin::test
