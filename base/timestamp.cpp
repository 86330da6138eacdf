/*
 * Writes a Timestamp as a file-name stamp or as ISO 8601 text, and reads the ISO text back. The
 * parser checks length and separators first, then picks the numbers from fixed places with Digits,
 * and last tests their ranges, with DaysInMonth deciding the last valid day. The two writers test
 * no ranges and print the fields as they are.
 */
#include "base/timestamp.h"

#include <cstdio>

namespace quorlin {

namespace {

// 2008 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, or the index leaves the table.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The decimal number in text[at, at + digits), or -1 where a byte is no digit.
int Digits(std::string_view text, std::size_t at, std::size_t digits) {
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    // -1 cannot be a parsed value, so the callers' range tests catch it. The caller must have
    // checked that text reaches at + digits.
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string FileNameStamp(const Timestamp& t) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d%02d%04d_%02d%02d%02d", t.month, t.day, t.year, t.hour, t.minute, t.second);
  return text;
}

std::string Iso8601(const Timestamp& t) {
  // Split without its sign, -330 prints as "-05:30"; dividing the negative value would put a minus
  // on both parts.
  const int offset = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
  char text[40];
  // snprintf's %d is locale-free.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::optional<Timestamp> ParseIso8601(std::string_view text) {
  // "YYYY-MM-DDTHH:MM:SS+HH:MM": the separators sit at fixed places.
  static constexpr std::string_view kShape = "0000-00-00T00:00:00+00:00";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    // Digit places and the sign are skipped here and tested below.
    if (kShape[i] != '0' && kShape[i] != '+' && text[i] != kShape[i]) return std::nullopt;
  }
  const char sign = text[19];
  if (sign != '+' && sign != '-') return std::nullopt;
  Timestamp t;
  t.year = Digits(text, 0, 4);
  t.month = Digits(text, 5, 2);
  t.day = Digits(text, 8, 2);
  t.hour = Digits(text, 11, 2);
  t.minute = Digits(text, 14, 2);
  t.second = Digits(text, 17, 2);
  const int offsetHours = Digits(text, 20, 2);
  const int offsetMinutes = Digits(text, 23, 2);
  // The month is tested before DaysInMonth is called with it; the order of these tests matters.
  if (t.year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60 ||
      offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
    return std::nullopt;
  const int offset = offsetHours * 60 + offsetMinutes;
  // "-00:00" would write back as "+00:00".
  if (sign == '-' && offset == 0) return std::nullopt;
  t.utcOffsetMinutes = sign == '-' ? -offset : offset;
  return t;
}

}  // namespace quorlin
