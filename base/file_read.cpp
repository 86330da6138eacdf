/*
 * Reads a file into memory, up to one byte past the limit, so the caller can tell a larger file
 * from one that just fits.
 */
#include "base/file_read.h"

#include <algorithm>
#include <cstdio>

#include "base/file_path.h"

namespace quorlin {

FileReadResult ReadWholeFileUpTo(const std::string& path, std::size_t maxBytes) {
  FileReadResult result;
  std::FILE* file = OpenFile(path, "rb", result.error);
  if (file == nullptr) {
    result.stage = FileReadResult::Stage::kOpening;
    return result;
  }
  // In pieces, so the buffer grows with what arrives, not with what a size claims.
  constexpr std::size_t kChunk = 1 << 16;
  while (result.bytes.size() <= maxBytes) {
    const std::size_t old = result.bytes.size();
    // With maxBytes 100 the first piece asks for 101 bytes; getting them all ends the loop.
    const std::size_t want = std::min(kChunk, maxBytes + 1 - old);
    result.bytes.resize(old + want);
    const std::size_t got = std::fread(result.bytes.data() + old, 1, want, file);
    result.bytes.resize(old + got);
    if (got == want) continue;
    if (std::ferror(file)) {
      result.stage = FileReadResult::Stage::kReading;
      // Taken before fclose, which may change the error number.
      result.error = FileError();
    }
    break;
  }
  std::fclose(file);
  return result;
}

}  // namespace quorlin
