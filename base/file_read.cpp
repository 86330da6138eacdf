#include "base/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace quorlin {

FileReadResult ReadWholeFileUpTo(const std::string& path, std::size_t maxBytes) {
  FileReadResult result;
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    result.stage = FileReadResult::Stage::kOpening;
    result.error = errno;
    return result;
  }
  // In pieces, so the buffer grows with what arrives, not with what a size claims.
  constexpr std::size_t kChunk = 1 << 16;
  while (result.bytes.size() <= maxBytes) {
    const std::size_t old = result.bytes.size();
    const std::size_t want = std::min(kChunk, maxBytes + 1 - old);
    result.bytes.resize(old + want);
    const std::size_t got = std::fread(result.bytes.data() + old, 1, want, file);
    result.bytes.resize(old + got);
    if (got == want) continue;
    if (std::ferror(file)) {
      result.stage = FileReadResult::Stage::kReading;
      result.error = errno != 0 ? errno : EIO;
    }
    break;
  }
  std::fclose(file);
  return result;
}

}  // namespace quorlin
