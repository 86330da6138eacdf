/*
 * Checks blank trimming and whole-number parsing against small tables. Each trimming row names its
 * own set of blanks, so a form feed is trimmed in one row and kept in another. Each number row
 * also checks what the output holds afterwards.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/whole_number.h"

namespace quorlin::test {
namespace {

TEST(BaseText, TrimsOnlyTheBlanksOfItsSet) {
  constexpr BlankSet kFieldBlanks{" \t\r"};
  const struct {
    std::string_view text;
    const BlankSet& blanks;
    std::string_view trimmed, leading;
  } cases[] = {
      {" \t\n\v\f\rIDN? \r\n", kBlanks, "IDN?", "IDN? \r\n"},
      {"\f 1 2\t\r", kFieldBlanks, "\f 1 2", "\f 1 2\t\r"},
      {" \t\r", kFieldBlanks, "", ""},
      {"", kBlanks, "", ""},
      // Bytes above 0x7f are text, whatever their sign as a char.
      {"\xa0\xff x \xa0", kBlanks, "\xa0\xff x \xa0", "\xa0\xff x \xa0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimBlanks(c.text, c.blanks), c.trimmed) << c.text;
    EXPECT_EQ(TrimLeadingBlanks(c.text, c.blanks), c.leading) << c.text;
  }
}

TEST(BaseText, WholeNumberFillsTheTextAndFitsTheType) {
  const struct {
    std::string_view text;
    bool ok;
    int value;
  } cases[] = {
      {"16", true, 16}, {"-3", true, -3},       {"0030", true, 30},  {"", false, 7},  {"+5", false, 7},
      {" 5", false, 7}, {"5 ", false, 7},       {"5x", false, 7},    {"0x10", false, 7},
      {"2147483647", true, 2147483647},         {"2147483648", false, 7},
  };
  for (const auto& c : cases) {
    // Starts at a value no accepted row gives, so a refused text must leave it at 7.
    int value = 7;
    EXPECT_EQ(ParseWholeNumber(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // 256 is one more than the type holds; it must be refused, not wrapped to 0.
  unsigned char byte = 9;
  EXPECT_FALSE(ParseWholeNumber("256", byte));
  EXPECT_EQ(byte, 9);
}

}  // namespace
}  // namespace quorlin::test
