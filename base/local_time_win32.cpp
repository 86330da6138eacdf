#include <windows.h>

#include "base/timestamp.h"

namespace quorlin {

namespace {

long long Minutes(const SYSTEMTIME& t) {
  FILETIME f{};
  if (!SystemTimeToFileTime(&t, &f)) return 0;
  const long long ticks = (static_cast<long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  return ticks / (10'000'000LL * 60);
}

}  // namespace

Timestamp LocalNow() {
  // One instant, turned into local time by the rules in force then, so the
  // offset belongs to the same moment as the clock reading.
  SYSTEMTIME utc{}, local{};
  GetSystemTime(&utc);
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return {};
  SYSTEMTIME utcMinute = utc, localMinute = local;
  utcMinute.wSecond = localMinute.wSecond = 0;
  utcMinute.wMilliseconds = localMinute.wMilliseconds = 0;
  return {local.wMonth, local.wDay,    local.wYear,
          local.wHour,  local.wMinute, local.wSecond,
          static_cast<int>(Minutes(localMinute) - Minutes(utcMinute))};
}

}  // namespace quorlin
