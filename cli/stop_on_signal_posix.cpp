#include <signal.h>

#include <atomic>

#include "cli/stop_on_signal.h"

namespace quorlin::cli {

namespace {

std::atomic<gpib::StopSignal*> g_stop{nullptr};

extern "C" void OnStopSignal(int) {
  // Only async-signal-safe work: an atomic load, an atomic store and a write().
  if (gpib::StopSignal* stop = g_stop.load()) stop->Request();
}

}  // namespace

void StopOnSignals(gpib::StopSignal& stop) {
  g_stop.store(&stop);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call returns with EINTR and sees the request.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void EndStopOnSignals() {
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  g_stop.store(nullptr);
}

}  // namespace quorlin::cli
