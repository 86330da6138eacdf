#pragma once
// The end-to-end stop every remote backend passes: quorlin-cli measuring
// through a quorlin-sim that never answers the first trace read, stopped by
// a signal while the read waits (or, on a slow machine, just before it
// begins).

#include <string>
#include <vector>

namespace quorlin::test {

// Exit 130, no file, the cancelled message alone, and in the trace the woken
// read (when it had begun) and the go-to-locals, nothing timed out. program
// runs the command line (this build's quorlin-cli when empty).
void ExpectSignalStopsTheMeasurement(const std::string& busString, int signal,
                                     const std::vector<std::string>& program = {});

}  // namespace quorlin::test
