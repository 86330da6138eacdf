/*
 * Prints the errors and the endpoint line, and parses ADDRESS:PORT, for the platform servers.
 */
#include "adapter/sim_server.h"

#include <cstdio>

#include "base/whole_number.h"

namespace quorlin::adapter {

void Fail(const std::string& text) { std::fprintf(stderr, "quorlin-sim: %s\n", text.c_str()); }

void PrintEndpoint(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  // Into a pipe stdout is fully buffered; unflushed, the line would not reach a waiting parent.
  std::fflush(stdout);
}

bool SplitEndpoint(std::string_view where, std::string& host, int& port) {
  // Splits at the last colon. The host is not checked here, and is set even when the port fails.
  const std::size_t colon = where.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = std::string(where.substr(0, colon));
  return ParseWholeNumber(where.substr(colon + 1), port) && port >= 0 && port <= 65535;
}

void FailEndpoint(std::string_view option) {
  Fail(std::string(option) + " needs ADDRESS:PORT with an IPv4 address, e.g. 127.0.0.1:0");
}

}  // namespace quorlin::adapter
