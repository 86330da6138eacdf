#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "gpib/byte_stream.h"
#include "gpib/stop_signal.h"

namespace quorlin::gpib {

namespace {

class FdStream : public ByteStream {
 public:
  explicit FdStream(int fd) : fd_(fd) {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  }
  ~FdStream() override { close(fd_); }
  FdStream(const FdStream&) = delete;
  FdStream& operator=(const FdStream&) = delete;

  StreamResult Write(std::string_view data, std::optional<SteadyTime> deadline) override {
    StreamResult r;
    while (r.bytes < data.size()) {
      const ssize_t n = Send(data.data() + r.bytes, data.size() - r.bytes);
      if (n > 0) {
        r.bytes += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        r.error = errno;
        return r;
      }
      if (!Wait(POLLOUT, deadline, r)) return r;
    }
    return r;
  }

  StreamResult Read(char* out, std::size_t max, std::optional<SteadyTime> deadline) override {
    StreamResult r;
    if (max == 0) return r;
    for (;;) {
      const ssize_t n = read(fd_, out, max);
      if (n > 0) {
        r.bytes = static_cast<std::size_t>(n);
        return r;
      }
      if (n == 0) {
        r.error = ECONNRESET;
        return r;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        r.error = errno;
        return r;
      }
      if (!Wait(POLLIN, deadline, r)) return r;
    }
  }

 private:
  ssize_t Send(const char* p, std::size_t n) {
    if (socket_) {
      const ssize_t s = send(fd_, p, n, MSG_NOSIGNAL);
      if (s >= 0 || errno != ENOTSOCK) return s;
      socket_ = false;
    }
    return write(fd_, p, n);
  }

  // False with r filled in when the deadline passed, a stop came or the descriptor failed.
  bool Wait(short events, std::optional<SteadyTime> deadline, StreamResult& r) {
    bool watchStop = stop_ != nullptr;
    for (;;) {
      if (stop_ && stop_->requested()) {
        r.stopped = true;
        return false;
      }
      // The read or write just came back empty: a deadline already past
      // needs no poll to tell.
      if (deadline && std::chrono::steady_clock::now() >= *deadline) {
        r.timedOut = true;
        return false;
      }
      pollfd p[2] = {{fd_, events, 0}, {watchStop ? stop_->waitFd() : -1, POLLIN, 0}};
      const int ready = poll(p, 2, PollTimeout(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        r.error = errno;
        return false;
      }
      if (p[1].revents != 0 && p[0].revents == 0) {
        // A byte left from a request already cleared must not spin this loop.
        if (!stop_->requested()) watchStop = false;
        continue;
      }
      if (ready == 0) {
        if (deadline && std::chrono::steady_clock::now() < *deadline) continue;
        r.timedOut = true;
        return false;
      }
      // A hang-up or error is reported by the read or write that follows.
      return true;
    }
  }

  int fd_;
  bool socket_ = true;
};

}  // namespace

std::unique_ptr<ByteStream> MakeFdStream(int fd) { return std::make_unique<FdStream>(fd); }

}  // namespace quorlin::gpib
