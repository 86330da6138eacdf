#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorlin {

// A local date and time, taken once per measurement: it names the file and dates its header.
struct Timestamp {
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int year = 1970;
  int hour = 0;    // 0-23
  int minute = 0;
  int second = 0;
  int utcOffsetMinutes = 0;  // local time minus UTC
  bool operator==(const Timestamp&) const = default;
};

// "07022008_033855" (MMDDYYYY_HHMMSS): the date in the default file names.
std::string FileNameStamp(const Timestamp& timestamp);

// ISO 8601 with the offset: "2008-07-02T03:38:55+02:00".
std::string Iso8601(const Timestamp& timestamp);

// Exactly the text Iso8601 writes for a real date (years 0000 to 9999, a
// leap second allowed, offsets within a day), so the value writes back to
// the same bytes; nullopt for anything else.
std::optional<Timestamp> ParseIso8601(std::string_view text);

// The clock now, in the local time zone (local_time_posix.cpp, _win32.cpp).
Timestamp LocalNow();

}  // namespace quorlin
