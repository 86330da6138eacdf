#pragma once
// Waking a VXI-11 call that waits inside the RPC library: a thread watches
// the stop while a call is under way and, when it comes, sends device_abort
// for the call's link on the gateway's abort channel, which makes the
// gateway end the call with its abort error. The abort channel's connection
// is made the first time one is needed and kept for the next.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "gpib/stop_signal.h"

struct __rpc_client;

namespace quorlin::gpib::vxi11 {

class AbortWatcher {
 public:
  // stop must outlive the watcher; its waitFd() must be valid.
  AbortWatcher(std::string host, const StopSignal& stop);
  ~AbortWatcher();
  AbortWatcher(const AbortWatcher&) = delete;
  AbortWatcher& operator=(const AbortWatcher&) = delete;

  // A call on link lid starts; the gateway's abort channel is at port (0: it has none).
  void Begin(int lid, unsigned short port);
  // The call has returned; true when device_abort went out for it.
  bool End();

 private:
  void Run();
  void Abort(int lid, unsigned short port);

  std::string host_;
  const StopSignal& stop_;
  int wake_[2] = {-1, -1};  // End tells the thread, which may be in poll
  std::mutex mutex_;
  std::condition_variable armed_;
  bool calling_ = false;
  bool aborted_ = false;
  bool quit_ = false;
  int lid_ = 0;
  unsigned short port_ = 0;
  __rpc_client* client_ = nullptr;  // the abort channel; the thread's alone
  unsigned short clientPort_ = 0;
  std::thread thread_;
};

}  // namespace quorlin::gpib::vxi11
