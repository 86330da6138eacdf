#pragma once
// The Windows form of the poll loops the POSIX streams wait in: one handle,
// a deadline and a stop. Windows only (handle_wait_win32.cpp).

#include <optional>

#include "gpib/byte_stream.h"

namespace quorlin::gpib {

enum class Wake { kReady, kStopped, kTimedOut, kFailed };

// Waits until ready is signalled (kReady), the deadline passes (kTimedOut;
// nullopt: none) or stop, which may be null, is requested (kStopped, also at
// once when it already is). kFailed with the Win32 error in error.
Wake WaitForHandle(void* ready, const StopSignal* stop, std::optional<SteadyTime> deadline, int& error);

// True for kReady; otherwise records in r why the call ends (stopped or
// timed out; a failure's error is there already) and is false.
bool ContinueAfter(Wake wake, StreamResult& r);

}  // namespace quorlin::gpib
