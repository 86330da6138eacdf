#include <csignal>
#include <cstring>

#include "base/write_errors.h"

namespace quorlin {

std::string ErrorText(int err) {
  // strerror would follow LC_MESSAGES, which Qt takes from the environment.
  const char* text = strerrordesc_np(err);
  return text != nullptr ? text : "error " + std::to_string(err);
}

void IgnoreWriteSignals() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace quorlin
