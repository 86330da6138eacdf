/*
 * Checks two decoders that turn an analyzer's trace reply into complex points: DecodeForm4 for
 * text of 50 bytes a point, and DecodeForm5 for a 4-byte header followed by 32-bit floats.
 * Form4Point and Form5Reply build well-formed replies, which the tests then cut, lengthen or
 * damage. Most outputs start as kSentinel, so a test can tell a written element from an untouched
 * one. ExpectFailures runs a table of refused replies through either decoder and checks both the
 * result code and the output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analyzer/trace_decoding.h"

namespace quorlin::test {
namespace {

// One FORM4 point: each number right-aligned in 24 bytes, then ',' or LF.
std::string Form4Point(const std::string& re, const std::string& im) {
  // Pads on the left to 24 bytes or cuts to 24, so a field with its separator takes 25 bytes.
  // "0.5" becomes 21 blanks, the three characters and the separator; an empty text becomes 24
  // blanks.
  auto field = [](const std::string& text, char end) {
    std::string f = text.size() < 24 ? std::string(24 - text.size(), ' ') + text : text.substr(0, 24);
    return f + end;
  };
  return field(re, ',') + field(im, '\n');
}

// The header's count least significant byte first, as the simulator sends it.
std::string Form5Reply(const std::vector<std::uint32_t>& bits) {
  // Four bytes a float: two points are four words, so the count is 16, sent as 0x10 0x00. The
  // header has 16 bits for it, so this helper suits at most 16383 words.
  const std::size_t count = 4 * bits.size();
  std::string reply = "#A";
  reply += static_cast<char>(count & 0xff);
  reply += static_cast<char>(count >> 8);
  for (const std::uint32_t b : bits) {
    // Low byte first, so 0x3F000000 goes out as 00 00 00 3F.
    for (int shift = 0; shift < 32; shift += 8) reply += static_cast<char>((b >> shift) & 0xff);
  }
  return reply;
}

// No reply in these tests encodes this value, so finding it after a call means the element was not
// written.
constexpr Complex kSentinel{-777, 777};

// Widening a float to double is exact, so F(0.1f) is the double that results from going through a
// float. It differs from the literal 0.1, and lets the tests compare exactly instead of within a
// tolerance.
double F(float v) { return static_cast<double>(v); }

TEST(DecodeForm4, Values) {
  struct Row {
    std::string name;
    std::string re, im;
    Complex expected;
  };
  // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216. 1E-50 lies below
  // the smallest float denormal, about 1.4e-45, and becomes 0, while -1E-40 is still a denormal
  // and must survive.
  const Row rows[] = {
      {"through a 32-bit float", " 1.00000000000000E-01", " 2.00000000000000E-01", {F(0.1f), F(0.2f)}},
      {"signs and exponents", "-1.50000000000000E+00", "+2.50000000000000E-03", {-1.5, F(2.5e-3f)}},
      {"plain decimals", "0.5", "-12", {0.5, -12}},
      {"rounded to float", "16777217", "0.1", {16777216, F(0.1f)}},
      {"tiny values flush like strtof", "1E-50", "-1E-40", {0, F(-1e-40f)}},
      {"blanks and tabs first", "\t 3.25", " \t7", {3.25, 7}},
      {"blanks after the number", "3.25  ", "7\t", {3.25, 7}},
      // The field is 25 bytes wide; a longer number is cut at the comma.
      {"longest number", "123456789012345678901234", "-0.00000000000000000001", {F(123456789012345678901234.0f), F(-1e-20f)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string reply = Form4Point(r.re, r.im);
    ASSERT_EQ(reply.size(), 50u);
    Complex out[1] = {kSentinel};
    ASSERT_EQ(DecodeForm4(reply, 1, out), DecodeResult::kOk);
    EXPECT_EQ(out[0].real, r.expected.real);
    EXPECT_EQ(out[0].imag, r.expected.imag);
  }
}

TEST(DecodeForm4, NextPointStartsAtByte50) {
  const std::string reply = Form4Point(" 1.00000000000000E-01", " 2.00000000000000E-01") +
                            Form4Point("-3.0E+00", "4.0E+01") + Form4Point("0", "-0");
  // One element more than the three points in the 150-byte reply: an output larger than the count
  // is accepted. The points start at bytes 0, 50 and 100, and the "-0" in the last one matches 0
  // because the two zeros compare equal.
  Complex out[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  ASSERT_EQ(DecodeForm4(reply, 3, out), DecodeResult::kOk);
  EXPECT_EQ(out[0], (Complex{F(0.1f), F(0.2f)}));
  EXPECT_EQ(out[1], (Complex{-3, 40}));
  EXPECT_EQ(out[2], (Complex{0, 0}));
  EXPECT_EQ(out[3], kSentinel);  // only the points asked for
}

// A reply a decoder refuses, and why; the output must stay untouched.
struct FailureRow {
  std::string name;
  std::string reply;
  std::size_t points;
  // Kept apart from points so that a row can offer too little room, such as two points into one
  // element.
  std::size_t outSize;
  DecodeResult expected;
};

// N is deduced from the table, and the function pointer type fits both decoders, so they must keep
// the same signature.
template <std::size_t N>
void ExpectFailures(DecodeResult (*decode)(std::string_view, std::size_t, std::span<Complex>),
                    const FailureRow (&rows)[N]) {
  for (const FailureRow& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<Complex> out(r.outSize, kSentinel);
    EXPECT_EQ(decode(r.reply, r.points, out), r.expected);
    for (const Complex& c : out) EXPECT_EQ(c, kSentinel);  // untouched unless kOk
  }
}

TEST(DecodeForm4, Failures) {
  const std::string good = Form4Point("1", "2");
  // Where the second point is the damaged one, the first is good, so a decoder that stored points
  // while parsing would fail the sentinel check. The shifted row still has the expected 100 bytes,
  // but its first comma sits at byte 23 instead of 24, so the length alone cannot reveal it.
  const FailureRow rows[] = {
      {"one byte short", good + good.substr(0, 49), 2, 2, DecodeResult::kShort},
      {"empty reply", "", 1, 1, DecodeResult::kShort},
      {"out too small", good + good, 2, 1, DecodeResult::kShort},
      {"letters", good + Form4Point("abc", "2"), 2, 2, DecodeResult::kGarbled},
      {"blank field", good + Form4Point("1", ""), 2, 2, DecodeResult::kGarbled},
      {"two signs", Form4Point("+-1", "2"), 1, 1, DecodeResult::kGarbled},
      {"lone point", Form4Point("1", "."), 1, 1, DecodeResult::kGarbled},
      {"NaN", good + Form4Point("nan", "2"), 2, 2, DecodeResult::kNonFinite},
      {"infinity", Form4Point("1", "-inf"), 1, 1, DecodeResult::kNonFinite},
      {"beyond float range", Form4Point("1E+39", "0"), 1, 1, DecodeResult::kNonFinite},
      {"beyond double range", Form4Point("-1E+400", "0"), 1, 1, DecodeResult::kNonFinite},
      {"one byte too many", good + " ", 1, 1, DecodeResult::kLong},
      {"a second point the count does not hold", good + good, 1, 1, DecodeResult::kLong},
      {"an exponent digit damaged", Form4Point("1.5E-0X", "2"), 1, 1, DecodeResult::kGarbled},
      {"two numbers in a field", Form4Point("1 2", "3"), 1, 1, DecodeResult::kGarbled},
      {"a line feed inside a field", Form4Point("1", "\n7"), 1, 1, DecodeResult::kGarbled},
      {"no comma", good.substr(0, 24) + " " + good.substr(25), 1, 1, DecodeResult::kGarbled},
      {"no line feed", good.substr(0, 49) + " ", 1, 1, DecodeResult::kGarbled},
      {"separators shifted by a lost byte", good.substr(1) + " " + good, 2, 2, DecodeResult::kGarbled},
  };
  ExpectFailures(&DecodeForm4, rows);
}

TEST(DecodeForm4, NeverReadsPastTheReply) {
  // The digits after the view would make the blank last field a number.
  const std::string bytes = Form4Point("1", "").substr(0, 49) + " 123";
  Complex out[1] = {kSentinel};
  // The string has 53 bytes and the view ends after 50, leaving the digits at bytes 50 to 52
  // outside it.
  EXPECT_EQ(DecodeForm4(std::string_view(bytes.data(), 50), 1, out), DecodeResult::kGarbled);
  EXPECT_EQ(out[0], kSentinel);
}

// Beyond one full trace the checks take a separate pass; both paths must agree.
TEST(DecodeForm4, ArraysLongerThanOneTrace) {
  for (const std::size_t points : {std::size_t{1601}, std::size_t{2000}}) {
    SCOPED_TRACE(points);
    std::string reply;
    for (std::size_t i = 0; i < points; ++i) reply += Form4Point(std::to_string(i), "-0.5");
    std::vector<Complex> out(points, kSentinel);
    ASSERT_EQ(DecodeForm4(reply, points, out), DecodeResult::kOk);
    EXPECT_EQ(out.front(), (Complex{0, -0.5}));
    EXPECT_EQ(out.back(), (Complex{static_cast<double>(points - 1), -0.5}));

    // Shared by both failing calls, since neither may write to it. The damage goes into the last
    // point, so everything before it parses and an early store would show.
    std::vector<Complex> untouched(points, kSentinel);
    std::string garbled = reply;
    garbled.replace(garbled.size() - 50, 50, Form4Point("x", "1"));
    EXPECT_EQ(DecodeForm4(garbled, points, untouched), DecodeResult::kGarbled);
    std::string nonFinite = reply;
    nonFinite.replace(nonFinite.size() - 50, 50, Form4Point("1", "nan"));
    EXPECT_EQ(DecodeForm4(nonFinite, points, untouched), DecodeResult::kNonFinite);
    for (const Complex& c : untouched) ASSERT_EQ(c, kSentinel);
  }
}

TEST(DecodeForm4, ZeroPoints) {
  EXPECT_EQ(DecodeForm4("", 0, {}), DecodeResult::kOk);
}

TEST(DecodeForm5, Values) {
  // 0.5, -0.25, then 0.1f and -1e-45 (the smallest denormal).
  const std::string reply = Form5Reply({0x3F000000, 0xBE800000, 0x3DCCCCCD, 0x80000001});
  // The third element is spare, to show that decoding two points stops after two.
  Complex out[3] = {kSentinel, kSentinel, kSentinel};
  ASSERT_EQ(DecodeForm5(reply, 2, out), DecodeResult::kOk);
  EXPECT_EQ(out[0], (Complex{0.5, -0.25}));
  EXPECT_EQ(out[1].real, F(0.1f));
  EXPECT_EQ(out[1].imag, -F(std::numeric_limits<float>::denorm_min()));
  EXPECT_EQ(out[2], kSentinel);
}

TEST(DecodeForm5, CountInEitherByteOrder) {
  std::string reply = Form5Reply({0x3F800000, 0x40000000, 0, 0, 0, 0});  // 24 bytes: 0x18
  // 24 is 0x0018 and was laid down as 18 00; this turns it into 00 18. Read low byte first that
  // would be 6144, which does not fit three points of 8 bytes, so the decoder has to accept the
  // other order as well.
  reply[2] = 0;
  reply[3] = 0x18;
  Complex out[3];
  ASSERT_EQ(DecodeForm5(reply, 3, out), DecodeResult::kOk);
  EXPECT_EQ(out[0], (Complex{1, 2}));
}

TEST(DecodeForm5, Failures) {
  const std::string two = Form5Reply({0x3F000000, 0xBE800000, 0x3F000000, 0xBE800000});
  // The count must match the points asked for, not just the data: the 0x18 row really carries 24
  // bytes, but two points need 16. Strings with zero bytes are given an explicit length, as a
  // plain literal would end at the first one.
  const FailureRow rows[] = {
      {"one byte short", two.substr(0, two.size() - 1), 2, 2, DecodeResult::kShort},
      {"header alone", two.substr(0, 4), 2, 2, DecodeResult::kShort},
      {"shorter than the header", "#A", 0, 0, DecodeResult::kShort},
      {"out too small", two, 2, 1, DecodeResult::kShort},
      {"NaN in the second point", Form5Reply({0x3F000000, 0, 0x7FC00000, 0}), 2, 2, DecodeResult::kNonFinite},
      {"infinity", Form5Reply({0, 0xFF800000}), 1, 1, DecodeResult::kNonFinite},
      {"one byte too many", two + '\0', 2, 2, DecodeResult::kLong},
      {"count above the points", std::string("#A\x18\x00", 4) + two.substr(4) + std::string(8, '\0'), 2, 2, DecodeResult::kBadHeader},
      {"count below the points", std::string("#A\x08\x00", 4) + two.substr(4), 2, 2, DecodeResult::kBadHeader},
      {"count 0xFFFF", "#A\xff\xff" + two.substr(4), 2, 2, DecodeResult::kBadHeader},
      {"no #A", "#B" + two.substr(2), 2, 2, DecodeResult::kBadHeader},
      {"FORM4 text", "       1.00000000000000E+00,       2.00000000000000E+00\n", 2, 2, DecodeResult::kBadHeader},
  };
  ExpectFailures(&DecodeForm5, rows);
}

TEST(DecodeForm5, ZeroPointsAndHeaderOnly) {
  EXPECT_EQ(DecodeForm5(std::string_view("#A\0\0", 4), 0, {}), DecodeResult::kOk);
  Complex one[1] = {kSentinel};
  // One point needs a count of 8, so a count of 0 is a bad header even though the reply is also
  // too short. The "header alone" row above has the right count and is therefore kShort.
  EXPECT_EQ(DecodeForm5(std::string_view("#A\0\0", 4), 1, one), DecodeResult::kBadHeader);
}

}  // namespace
}  // namespace quorlin::test
