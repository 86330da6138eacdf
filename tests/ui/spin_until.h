#pragma once

#include <functional>

namespace quorlin::test {

// Runs the event loop until done() holds; false after ms, a guard far beyond
// anything a job or a stop needs and below the bus's 30 s timeout.
bool SpinUntil(const std::function<bool()>& done, int ms = 20000);

}  // namespace quorlin::test
