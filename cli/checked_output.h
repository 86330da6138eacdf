#pragma once
// Standard output and standard error as quorlin-cli writes them. Output that
// never arrived is a failure like any other: each write is checked where it
// is made, so the reason is the one the failing write met, and the end of the
// program flushes both streams and closes standard output, so that a command
// never reports success over a full disk or a closed pipe.

#include <cstdio>
#include <string_view>

namespace quorlin::cli {

// Writes text as it is to out (stdout or stderr), noting a failure.
void WriteText(std::FILE* out, std::string_view text);
// Notes whether the writes to out have failed so far: for a writer that
// calls stdio itself, right after it did.
void NoteWrite(std::FILE* out);
// The program's last step: flushes stdout and stderr and closes stdout.
// When stdout failed, "error writing output: REASON" goes to stderr. A
// status of success becomes a failure when either stream failed; any other
// status stays.
int FinishOutput(int status);

}  // namespace quorlin::cli
