#pragma once
// The reason of a failed result, for a test's failure message.

#include <string>

#include "base/result.h"

namespace quorlin::test {

template <class T>
std::string Why(const Result<T>& result) {
  if (result) return {};
  const Failure& failure = result.failure();
  return failure.cause.empty() ? failure.text : failure.text + ": " + failure.cause;
}

}  // namespace quorlin::test
