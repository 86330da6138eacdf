/*
 * Checks, row by row, two ways of making raw bytes printable: one for display, which leaves tabs,
 * newlines and UTF-8 alone, and one for the body of a C literal.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/shown_text.h"

namespace quorlin {
namespace {

TEST(EscapeControls, KeepsTextAndLineStructureEscapesTheRest) {
  using namespace std::string_literals;
  // The s suffix on the row with an embedded NUL keeps the full length; without it the string
  // would stop after "before".
  const struct {
    std::string in, shown;
  } rows[] = {
      {"QUORLIN SIMULATED VNA,SIM-2P", "QUORLIN SIMULATED VNA,SIM-2P"},
      {"a\tb\nc\n", "a\tb\nc\n"},
      {"before\0after"s, "before\\x00after"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"over\rwrite\x7f", "over\\x0dwrite\\x7f"},
      {"50 \xce\xa9 \xc2\xb5s", "50 \xce\xa9 \xc2\xb5s"},  // UTF-8 passes unchanged
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(EscapeControls(r.in), r.shown) << r.in;
}

TEST(EscapeAsC, WritesALiteralBodyThatCannotEndEarly) {
  using namespace std::string_literals;
  const struct {
    std::string in;
    // The quote character to escape; '\0' means none, so say "hi" keeps its quotes as they are.
    char quote;
    std::string shown;
  } rows[] = {
      {"POIN?;", '\0', "POIN?;"},
      {"a\tb\r\n", '\0', "a\\tb\\r\\n"},
      {"#A\x08\0\xff"s, '\0', "#A\\x08\\x00\\xff"},
      {"back\\slash", '\0', "back\\\\slash"},
      {"say \"hi\"", '\0', "say \"hi\""},
      {"say \"hi\"", '"', "say \\\"hi\\\""},
      {"", '"', ""},
  };
  for (const auto& r : rows) EXPECT_EQ(EscapeAsC(r.in, r.quote), r.shown) << r.in;
}

}  // namespace
}  // namespace quorlin
