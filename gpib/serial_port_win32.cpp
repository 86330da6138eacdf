#include <windows.h>

#include <algorithm>

#include "base/wide_text.h"
#include "gpib/byte_stream.h"
#include "gpib/handle_wait_win32.h"

namespace quorlin::gpib {

namespace {

// The rates of the communications API and the higher ones USB serial
// drivers (FTDI, CH340, the Arduino boards AR488 runs on) take.
constexpr int kBaudRates[] = {1200,  2400,   4800,   9600,   14400,  19200,  38400,   57600,
                              115200, 128000, 230400, 256000, 460800, 500000, 921600, 1000000};

class SerialStream : public ByteStream {
 public:
  SerialStream(HANDLE port, HANDLE readDone, HANDLE writeDone)
      : port_(port), readDone_(readDone), writeDone_(writeDone) {}
  ~SerialStream() override {
    CloseHandle(port_);
    CloseHandle(readDone_);
    CloseHandle(writeDone_);
  }
  SerialStream(const SerialStream&) = delete;
  SerialStream& operator=(const SerialStream&) = delete;

  StreamResult Write(std::string_view data, std::optional<SteadyTime> deadline) override {
    StreamResult r;
    while (r.bytes < data.size()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - r.bytes, 1 << 20));
      DWORD n = 0;
      const Wake wake = Transfer(writeDone_, deadline, n, r.error,
                                 [&](OVERLAPPED& ov) { return WriteFile(port_, data.data() + r.bytes, want, nullptr, &ov); });
      r.bytes += n;
      if (!ContinueAfter(wake, r)) return r;
    }
    return r;
  }

  // Waits for the port's "a byte came" event, then takes what has come
  // without waiting: a read issued before the bytes arrive would, on some
  // drivers (wine's among them), wait for the whole count.
  StreamResult Read(char* out, std::size_t max, std::optional<SteadyTime> deadline) override {
    StreamResult r;
    if (max == 0) return r;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(max, 1 << 20));
    for (;;) {
      DWORD n = 0;
      const Wake took = Transfer(readDone_, deadline, n, r.error,
                                 [&](OVERLAPPED& ov) { return ReadFile(port_, out, want, nullptr, &ov); });
      if (n > 0) {
        r.bytes = n;
        return r;
      }
      if (!ContinueAfter(took, r)) return r;
      const Wake wake = AwaitByte(deadline, r.error);
      // A byte that came as the wait was given up is still taken.
      if (wake == Wake::kReady || (wake != Wake::kFailed && Queued() > 0)) continue;
      ContinueAfter(wake, r);
      return r;
    }
  }

 private:
  // One overlapped transfer, given up at the deadline or a stop; n holds what
  // it moved, also then.
  template <typename Start>
  Wake Transfer(HANDLE done, std::optional<SteadyTime> deadline, DWORD& n, int& error, Start start) {
    OVERLAPPED ov{};
    ov.hEvent = done;
    ResetEvent(done);
    Wake wake = Wake::kReady;
    if (!start(ov)) {
      if (const DWORD err = GetLastError(); err != ERROR_IO_PENDING) {
        error = static_cast<int>(err);
        return Wake::kFailed;
      }
      wake = WaitForHandle(done, stop_, deadline, error);
    }
    if (wake != Wake::kReady) CancelIoEx(port_, &ov);
    // Waits for the cancelled transfer too: its buffer must not outlive it.
    if (!GetOverlappedResult(port_, &ov, &n, TRUE) && wake == Wake::kReady) {
      error = static_cast<int>(GetLastError());
      return Wake::kFailed;
    }
    return wake;
  }

  // The bytes the driver holds, unread; 0 also when it cannot say.
  DWORD Queued() const {
    DWORD errors = 0;
    COMSTAT stat{};
    return ClearCommError(port_, &errors, &stat) ? stat.cbInQue : 0;
  }

  // Until a byte arrives (kReady; also when some are already there), the
  // deadline passes or a stop comes.
  Wake AwaitByte(std::optional<SteadyTime> deadline, int& error) {
    OVERLAPPED ov{};
    ov.hEvent = readDone_;
    ResetEvent(readDone_);
    DWORD mask = 0;
    if (WaitCommEvent(port_, &mask, &ov)) return Wake::kReady;
    if (const DWORD err = GetLastError(); err != ERROR_IO_PENDING) {
      error = static_cast<int>(err);
      return Wake::kFailed;
    }
    // Bytes that came between the look and the wait raise no event of their own.
    const Wake wake = Queued() > 0 ? Wake::kReady : WaitForHandle(readDone_, stop_, deadline, error);
    CancelIoEx(port_, &ov);
    DWORD n = 0;
    GetOverlappedResult(port_, &ov, &n, TRUE);
    return wake;
  }

  HANDLE port_;
  HANDLE readDone_;
  HANDLE writeDone_;
};

// "COM3" and "COM12" name a device only in the \\.\ form; a path of any
// other shape is taken as given.
std::wstring DeviceName(const std::string& path) {
  if (path.find_first_of("\\/:") != std::string::npos) return WideFromUtf8(path);
  return L"\\\\.\\" + WideFromUtf8(path);
}

// Raw 8N1 without flow control; DTR and RTS raised as a POSIX open raises
// them, so boards that reset on DTR reset here too.
bool Configure(HANDLE port, int baud, int& error) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  COMMTIMEOUTS timeouts{};
  // A read returns at once with what has arrived; SerialStream waits for
  // the bytes itself.
  timeouts.ReadIntervalTimeout = MAXDWORD;
  if (!GetCommState(port, &dcb)) {
    error = static_cast<int>(GetLastError());
    return false;
  }
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(port, &dcb) || !SetCommTimeouts(port, &timeouts) || !SetCommMask(port, EV_RXCHAR)) {
    error = static_cast<int>(GetLastError());
    return false;
  }
  // What the driver kept from before the open is no reply of ours.
  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
  return true;
}

}  // namespace

bool SupportedBaud(int baud) { return std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) != std::end(kBaudRates); }

std::unique_ptr<ByteStream> OpenSerialPort(const std::string& path, int baud, int& error) {
  if (!SupportedBaud(baud)) {
    error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  const std::wstring name = DeviceName(path);
  const HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(GetLastError());
    return nullptr;
  }
  const HANDLE readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE writeDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (readDone == nullptr || writeDone == nullptr) error = static_cast<int>(GetLastError());
  if (readDone == nullptr || writeDone == nullptr || !Configure(port, baud, error)) {
    for (const HANDLE h : {port, readDone, writeDone})
      if (h != nullptr) CloseHandle(h);
    return nullptr;
  }
  return std::make_unique<SerialStream>(port, readDone, writeDone);
}

}  // namespace quorlin::gpib
