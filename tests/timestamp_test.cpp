#include "base/timestamp.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorlin::test {
namespace {

TEST(Iso8601, ParsesExactlyWhatItWrites) {
  const Timestamp written[] = {
      {7, 2, 2008, 3, 38, 55, 120}, {12, 31, 1999, 23, 59, 60, -570},        {2, 29, 2000, 0, 0, 0, 0},
      {1, 1, 0, 12, 0, 0, 14 * 60}, {2, 29, 2024, 5, 6, 7, -(23 * 60 + 59)},
  };
  for (const Timestamp& t : written) {
    SCOPED_TRACE(Iso8601(t));
    EXPECT_EQ(ParseIso8601(Iso8601(t)), t);
  }
}

TEST(Iso8601, RefusesAnyOtherText) {
  const char* refused[] = {
      "2008-07-02T03:38:55",         // no offset
      "2008-07-02T03:38:55Z",        // UTC written another way
      "2008-07-02 03:38:55+02:00",   // no 'T'
      "2008-7-02T03:38:55+02:00",    // a digit short
      "2008-07-02T03:38:55+0200",    // no ':' in the offset
      "2008-07-02T03:38:55-00:00",   // writes back as +00:00
      "2008-07-02T03:38:55+24:00",   // offset beyond a day
      "2008-07-02T03:60:55+02:00",   // minute 60
      "2008-07-02T24:00:00+02:00",   // hour 24
      "2008-13-02T03:38:55+02:00",   // month 13
      "2008-00-02T03:38:55+02:00",   // month 0
      "2007-02-29T03:38:55+02:00",   // not a leap year
      "1900-02-29T03:38:55+02:00",   // nor is a century
      "2008-04-31T03:38:55+02:00",   // April has 30 days
      "+008-07-02T03:38:55+02:00",   // a sign in the year
      "2008-07-02T03:38:55+02:00 ",  // anything after
  };
  for (const char* text : refused) EXPECT_EQ(ParseIso8601(text), std::nullopt) << text;
}

}  // namespace
}  // namespace quorlin::test
