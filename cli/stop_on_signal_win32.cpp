#include <windows.h>

#include <atomic>

#include "cli/stop_on_signal.h"

namespace quorlin::cli {

namespace {

std::atomic<gpib::StopSignal*> g_stop{nullptr};
std::atomic<bool> g_handled{false};

// Runs on a thread the console starts for the event. Ctrl-C and Ctrl-Break
// are SIGINT's counterparts; the first one asks for the stop, a second one
// ends the process as usual, for a call that cannot be woken.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  gpib::StopSignal* stop = g_stop.load();
  if (stop == nullptr || g_handled.exchange(true)) return FALSE;
  stop->Request();
  return TRUE;
}

}  // namespace

void StopOnSignals(gpib::StopSignal& stop) {
  g_stop.store(&stop);
  g_handled.store(false);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void EndStopOnSignals() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  g_stop.store(nullptr);
}

}  // namespace quorlin::cli
