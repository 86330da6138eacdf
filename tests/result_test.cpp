/*
 * Checks that a Result carries either a value or a Failure, that move-only and void results work,
 * and that reading the wrong side ends the process. Halve supplies both outcomes: even numbers
 * succeed, odd ones fail.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quorlin::test {
namespace {

// Both returns rely on implicit conversion to Result. Halve(7) fails with the cause "7 is odd".
Result<int> Halve(int n) {
  if (n % 2 != 0) return Failure{"error in halving", std::to_string(n) + " is odd"};
  return n / 2;
}

TEST(Result, HoldsTheValueOrTheFailureNeverBoth) {
  const Result<int> even = Halve(8);
  ASSERT_TRUE(even.ok());
  EXPECT_EQ(*even, 4);
  EXPECT_EQ(even.value_or(-1), 4);

  const Result<int> odd = Halve(7);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.failure(), (Failure{"error in halving", "7 is odd"}));
  EXPECT_EQ(odd.value_or(-1), -1);
}

TEST(Result, CarriesMoveOnlyValuesAndVoid) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(5);
  ASSERT_TRUE(owned.ok());
  // The move lets value() give up the pointer, which cannot be copied out.
  const std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 5);

  const Result<void> done = Ok();
  EXPECT_TRUE(done.ok());
  const Result<void> failed = Failure{"error in averaging", "no answer within 30 s from address 16"};
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().text, "error in averaging");
}

TEST(Result, RetoldKeepsTheCauseUnderTheOuterText) {
  const Failure read{"error in read sparam from channel", "S21: trace of 10 bytes"};
  EXPECT_EQ(read.Retold("error reading all four sparams"),
            (Failure{"error reading all four sparams", "S21: trace of 10 bytes"}));
}

TEST(ResultDeathTest, AskingAFailureForItsValueStopsAtOnce) {
  const Result<int> odd = Halve(3);
  // EXPECT_DEATH runs the statement in a child process, so the test itself survives.
  EXPECT_DEATH((void)odd.value(), "");
  const Result<int> even = Halve(2);
  EXPECT_DEATH((void)even.failure(), "");
}

}  // namespace
}  // namespace quorlin::test
