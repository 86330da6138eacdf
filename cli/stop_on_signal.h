#pragma once
// SIGINT and SIGTERM (on Windows Ctrl-C and Ctrl-Break) request a stop
// instead of killing the process, so a command can hand the analyzer back to
// local and leave no file. A second signal of the same kind (on Windows
// either key) kills as usual, for a call that cannot be woken.

#include "gpib/stop_signal.h"

namespace quorlin::cli {

// Until EndStopOnSignals, which restores the usual end by a signal.
void StopOnSignals(gpib::StopSignal& stop);
void EndStopOnSignals();

}  // namespace quorlin::cli
