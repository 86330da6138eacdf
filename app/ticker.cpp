/*
 * Runs a function once a period on a thread of its own until told to stop. Start and Stop belong
 * to the owner's thread; the mutex guards stopping_, which the waiting thread checks.
 */
#include "app/ticker.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorlin {

namespace {

class ThreadTicker final : public Ticker {
 public:
  explicit ThreadTicker(std::chrono::milliseconds period) : period_(period) {}
  ~ThreadTicker() override { Stop(); }

  void Start(std::function<void()> tick) override {
    Stop();
    stopping_ = false;
    thread_ = std::thread([this, tick = std::move(tick)] {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate covers spurious wake-ups and a stop set during a tick, when nobody was
      // waiting.
      while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
        // Unlocked, so that Stop need not wait out a slow redraw to be heard.
        lock.unlock();
        tick();
        lock.lock();
      }
    });
  }

  void Stop() override {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // A tick must not call Stop, since a thread cannot join itself.
    thread_.join();
  }

 private:
  const std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

std::shared_ptr<Ticker> MakeThreadTicker(std::chrono::milliseconds period) {
  return std::make_shared<ThreadTicker>(period);
}

}  // namespace quorlin
