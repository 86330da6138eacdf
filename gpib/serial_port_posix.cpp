/*
 * Opens a POSIX serial port as a raw 8N1 byte stream without flow control. One rate table serves
 * both the check of a baud option and the open itself, so the two agree. A failed open gives null
 * with an errno value in error, and closes the descriptor if it had one.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "gpib/byte_stream.h"

namespace quorlin::gpib {

namespace {

struct BaudRate {
  int baud;
  speed_t code;
};
constexpr BaudRate kBaudRates[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {921600, B921600}, {1000000, B1000000},
};

}  // namespace

bool SupportedBaud(int baud) {
  for (const BaudRate& b : kBaudRates)
    if (b.baud == baud) return true;
  return false;
}

std::unique_ptr<ByteStream> OpenSerialPort(const std::string& path, int baud, int& error) {
  const BaudRate* rate = nullptr;
  for (const BaudRate& b : kBaudRates)
    if (b.baud == baud) rate = &b;
  if (rate == nullptr) {
    error = EINVAL;
    return nullptr;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
  // becoming the process's controlling terminal.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    // Saved before close, which may change errno.
    error = errno;
    close(fd);
    return nullptr;
  }
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  // Flow control would swallow XON and XOFF bytes that belong to binary data.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, rate->code) != 0 || cfsetospeed(&tio, rate->code) != 0 || tcsetattr(fd, TCSANOW, &tio) != 0) {
    error = errno;
    close(fd);
    return nullptr;
  }
  return MakeFdStream(fd);
}

}  // namespace quorlin::gpib
