#pragma once

namespace quorlin {

// A local date and time, taken once per measurement: it names the file and dates its header.
struct Timestamp {
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int year = 1970;
  int hour = 0;    // 0-23
  int minute = 0;
  int second = 0;
};

Timestamp LocalNow();

}  // namespace quorlin
