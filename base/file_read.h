#pragma once
// Reading a whole file into memory, bounded, so that a huge file, a pipe or
// a device that never ends costs no more than the limit.

#include <cstddef>
#include <string>

namespace quorlin {

struct FileReadResult {
  enum class Stage {
    kRead,
    kOpening,  // the file could not be opened
    kReading,  // opened, but a read failed
  };
  Stage stage = Stage::kRead;
  int error = 0;  // the system error number behind a failure (base/system_errors.h)
  // At most maxBytes + 1 bytes: one more than the limit says the file is larger.
  std::string bytes;
  explicit operator bool() const { return stage == Stage::kRead; }
};

FileReadResult ReadWholeFileUpTo(const std::string& path, std::size_t maxBytes);

}  // namespace quorlin
