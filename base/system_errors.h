#pragma once
// The system error numbers the code gives failures of its own, in the
// platform's numbering: errno values on POSIX, Win32 error codes on Windows
// (where the system's own failures come from GetLastError and
// WSAGetLastError). ErrorText then words them like the system's own.

#ifdef _WIN32
#include <winerror.h>
#else
#include <cerrno>
#endif

namespace quorlin {

#ifdef _WIN32
inline constexpr int kErrorConnectionReset = WSAECONNRESET;  // also an orderly close by the peer
inline constexpr int kErrorTimedOut = WSAETIMEDOUT;
inline constexpr int kErrorCancelled = ERROR_OPERATION_ABORTED;
inline constexpr int kErrorNotConnected = WSAENOTCONN;
inline constexpr int kErrorIo = ERROR_IO_DEVICE;
inline constexpr int kErrorBadHandle = ERROR_INVALID_HANDLE;
inline constexpr int kErrorAlreadyExists = ERROR_FILE_EXISTS;
inline constexpr int kErrorBusy = ERROR_BUSY;
#else
inline constexpr int kErrorConnectionReset = ECONNRESET;
inline constexpr int kErrorTimedOut = ETIMEDOUT;
inline constexpr int kErrorCancelled = ECANCELED;
inline constexpr int kErrorNotConnected = ENOTCONN;
inline constexpr int kErrorIo = EIO;
inline constexpr int kErrorBadHandle = EBADF;
inline constexpr int kErrorAlreadyExists = EEXIST;
inline constexpr int kErrorBusy = EBUSY;
#endif

}  // namespace quorlin
