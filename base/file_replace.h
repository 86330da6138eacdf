#pragma once
// Writing a whole file so that an existing regular file is either kept as it
// was or replaced by the complete new text. Where no temporary file can be
// made beside it, a regular file is rewritten in place, but only after the
// file system has reserved space for the whole text; devices, FIFOs and
// terminals are written in place.

#include <string>
#include <string_view>

#include "base/message.h"
#include "base/result.h"
#include "base/write_errors.h"

namespace quorlin {

// The path that names standard output.
inline constexpr std::string_view kStandardOutputPath = "-";

struct FileWriteResult {
  enum class Stage {
    kWritten,
    kOpening,  // the file could not be created or opened
    kWriting,  // opened (or found), but the text could not be stored
  };
  Stage stage = Stage::kWritten;
  int error = 0;  // the system error number behind a failure (base/system_errors.h)
  explicit operator bool() const { return stage == Stage::kWritten; }
};

// Symbolic links are followed, except links the kernel resolves itself
// (/proc/self/fd/N behind /dev/stdout): those are written in place. "-" is
// standard output, written byte for byte on every platform. A regular file is replaced through a temporary file
// beside it (keeping its permission bits); one its user may not write is
// refused, as the shell's ">" refuses it.
FileWriteResult ReplaceWholeFile(const std::string& path, std::string_view text);

// Creates path exclusively (kOpening with kErrorAlreadyExists where it
// exists) and makes the new file durable; a file it could not complete is
// removed again.
FileWriteResult CreateNewFile(const std::string& path, std::string_view text);

// Creates path, or where that exists the first free one of NAME_2.EXT,
// NAME_3.EXT, ..., each opened exclusively, so that no file is ever
// replaced; path becomes the name written.
FileWriteResult CreateFreshFile(std::string& path, std::string_view text);

// Whether path names a file that could be created or replaced now (its
// folder exists and admits it, or the file exists and its user may write
// it); "error opening file: PATH: REASON" when not.
Result<void> CheckWritable(const std::string& path);
// Whether a new file could be made beside path (its folder exists and
// admits one); "error opening file: PATH: REASON" when not.
Result<void> CheckCreatableBeside(const std::string& path);

// What the checks above answer for system error number err about path: Ok
// for 0, else "error opening file: PATH: REASON".
Result<void> OpeningCheck(const std::string& path, int err);

// Whether a and b lead, through any links, to the same file, existing or not.
bool SameFile(const std::string& a, const std::string& b);

// ReplaceWholeFile reporting to sink as "error opening file" or
// "error writing file: REASON"; returns true when the text was written.
bool WriteWholeFile(const std::string& path, std::string_view text, const MessageSink& sink);
// The same failure messages for any result.
bool ReportFileWrite(const FileWriteResult& result, const MessageSink& sink);

}  // namespace quorlin
