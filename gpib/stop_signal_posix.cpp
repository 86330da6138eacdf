#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "gpib/byte_stream.h"
#include "gpib/stop_signal.h"

namespace quorlin::gpib {

StopSignal::StopSignal() {
  int fds[2];
  if (pipe(fds) != 0) return;
  for (const int fd : fds) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  readFd_ = fds[0];
  writeFd_ = fds[1];
}

StopSignal::~StopSignal() {
  if (readFd_ >= 0) close(readFd_);
  if (writeFd_ >= 0) close(writeFd_);
}

void StopSignal::Wake() {
  // One byte is enough to wake every poll; a full pipe means one is there.
  if (writeFd_ >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(writeFd_, &byte, 1);
  }
}

void StopSignal::Reset() {
  state_.store(0, std::memory_order_release);
  if (readFd_ < 0) return;
  char scratch[64];
  while (read(readFd_, scratch, sizeof scratch) > 0) {
  }
}

bool StopSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
  for (;;) {
    if (requested()) return false;
    if (std::chrono::steady_clock::now() >= deadline) return true;
    // Without a descriptor poll only sleeps.
    pollfd p{readFd_, POLLIN, 0};
    poll(&p, 1, PollTimeout(deadline));
  }
}

}  // namespace quorlin::gpib
