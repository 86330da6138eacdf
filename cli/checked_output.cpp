#include "cli/checked_output.h"

#include <cerrno>

#include "base/file_path.h"
#include "base/write_errors.h"
#include "cli/cli_session.h"

namespace quorlin::cli {

namespace {

// The system error number of the first write that failed on each stream; 0 while none has.
int& FirstError(std::FILE* out) {
  static int outError = 0;
  static int errError = 0;
  return out == stderr ? errError : outError;
}

// The stream's pending bytes written out; the first error it met, or 0.
int Flushed(std::FILE* out) {
  ClearFileError();
  std::fflush(out);
  NoteWrite(out);
  return FirstError(out);
}

}  // namespace

void WriteText(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
  NoteWrite(out);
}

void NoteWrite(std::FILE* out) {
  if (std::ferror(out) == 0) return;
  int& first = FirstError(out);
  // The error is still the failing write's when this follows it at once.
  if (first == 0) first = FileError();
}

int FinishOutput(int status) {
  int outError = Flushed(stdout);
  // Closing can fail too (a network file system reports late). A standard
  // output closed before the start (EBADF) that was never written is no failure.
  ClearFileError();
  if (std::fclose(stdout) != 0 && outError == 0 && errno != EBADF) outError = FileError();
  if (outError != 0) {
    std::fputs(("error writing output: " + ErrorText(outError) + "\n").c_str(), stderr);
  }
  // stderr stays open: libraries may still write to it on their way out.
  const int errError = Flushed(stderr);
  if (status == kExitOk && (outError != 0 || errError != 0)) return kExitFailure;
  return status;
}

}  // namespace quorlin::cli
