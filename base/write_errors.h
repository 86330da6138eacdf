#pragma once
// What every program needs to report a failed write: the reason in words,
// and writes that fail instead of killing the process.

#include <string>

namespace quorlin {

// The reason for errno err in English, whatever the locale.
std::string ErrorText(int err);

// A write past the file-size limit or into a pipe nobody reads then fails
// with EFBIG or EPIPE, which the writer reports, instead of killing the
// process with SIGXFSZ or SIGPIPE. Every program calls it first.
void IgnoreWriteSignals();

}  // namespace quorlin
