#pragma once
// What every program needs to report a failed write: the reason in words,
// and writes that fail instead of killing the process.

#include <string>

namespace quorlin {

// The reason for system error number err (an errno value on POSIX, a Win32
// error code on Windows; see base/system_errors.h) in English, whatever the
// locale.
std::string ErrorText(int err);

// A write past the file-size limit or into a pipe nobody reads then fails
// with EFBIG or EPIPE, which the writer reports, instead of killing the
// process with SIGXFSZ or SIGPIPE; on Windows a drive without a medium or a
// driver library that cannot load fails the call instead of stopping the
// program with a system error box. Every program calls it first.
void IgnoreWriteSignals();

}  // namespace quorlin
