#include "gpib/vxi11/vxi11_abort.h"

#include <fcntl.h>
#include <poll.h>
#include <rpc/rpc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "gpib/byte_stream.h"
#include "gpib/vxi11/vxi11_rpc_client.h"
#include "vxi11_rpc.h"

namespace quorlin::gpib::vxi11 {

namespace {

// An abort that takes longer than this to go out would not wake anything soon.
constexpr std::chrono::milliseconds kAbortWait{1000};

}  // namespace

AbortWatcher::AbortWatcher(std::string host, const StopSignal& stop) : host_(std::move(host)), stop_(stop) {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { Run(); });
}

AbortWatcher::~AbortWatcher() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  armed_.notify_one();
  if (wake_[1] >= 0) [[maybe_unused]] const ssize_t n = write(wake_[1], "q", 1);
  thread_.join();
  if (client_ != nullptr) clnt_destroy(client_);
  for (const int fd : wake_)
    if (fd >= 0) close(fd);
}

void AbortWatcher::Begin(int lid, unsigned short port) {
  {
    std::lock_guard lock(mutex_);
    calling_ = true;
    aborted_ = false;
    lid_ = lid;
    port_ = port;
  }
  armed_.notify_one();
}

bool AbortWatcher::End() {
  std::lock_guard lock(mutex_);
  calling_ = false;
  if (wake_[1] >= 0) [[maybe_unused]] const ssize_t n = write(wake_[1], "e", 1);
  return aborted_;
}

void AbortWatcher::Run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!calling_ || aborted_) {
      armed_.wait(lock);
      continue;
    }
    lock.unlock();
    pollfd fds[2] = {{stop_.waitFd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A signal (the stop's own, often) may land on this thread: EINTR is no failure.
    const bool failed = poll(fds, 2, -1) < 0 && errno != EINTR;
    char scratch[64];
    while (wake_[0] >= 0 && read(wake_[0], scratch, sizeof scratch) > 0) {
    }
    lock.lock();
    if (failed) break;
    if (!calling_ || quit_ || !stop_.requested()) continue;
    // Marked before it goes out: the call may return the moment the gateway has it.
    aborted_ = true;
    const int lid = lid_;
    const unsigned short port = port_;
    lock.unlock();
    Abort(lid, port);
    lock.lock();
  }
}

void AbortWatcher::Abort(int lid, unsigned short port) {
  if (port == 0) return;
  if (client_ != nullptr && clientPort_ != port) {
    clnt_destroy(client_);
    client_ = nullptr;
  }
  // A connection kept from an earlier abort may have gone with its gateway: one fresh try.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (client_ == nullptr) {
      int error = 0;
      std::string reason;
      const int fd = ConnectTcpSocket(host_, port, std::chrono::steady_clock::now() + kAbortWait, error, reason);
      if (fd < 0) return;
      client_ = RpcClientOnSocket(fd, DEVICE_ASYNC, DEVICE_ASYNC_VERSION, error);
      if (client_ == nullptr) return;
      clientPort_ = port;
    }
    SetRpcWait(client_, kAbortWait);
    Device_Link link = lid;
    Device_Error reply{};
    if (device_abort_1(&link, &reply, client_) == RPC_SUCCESS) return;
    clnt_destroy(client_);
    client_ = nullptr;
  }
}

}  // namespace quorlin::gpib::vxi11
