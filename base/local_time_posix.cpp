/*
 * Breaks one clock reading into local fields, converting tm's zero-based month, years since 1900
 * and offset in seconds.
 */
#include <ctime>

#include "base/timestamp.h"

namespace quorlin {

Timestamp LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
          static_cast<int>(local.tm_gmtoff / 60)};
}

}  // namespace quorlin
