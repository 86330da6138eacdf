#pragma once
// Failures as values. An operation that can fail returns Result<T>: the value,
// or the Failure that says what went wrong (the fixed message a user sees) and
// why (the cause, in words, shown below it). Nothing is thrown, and no flag is
// left behind for a later call to find.

#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorlin {

struct Failure {
  Failure(std::string text, std::string cause = {}) : text(std::move(text)), cause(std::move(cause)) {}

  std::string text;   // "error in refpos", "error opening file: PATH: REASON"
  std::string cause;  // "nothing listens at address 16"; empty when the text says it all

  // The same cause under the text of the operation that gave up because of
  // it ("error reading all four sparams" after a failed trace read).
  Failure Retold(std::string outer) const { return {std::move(outer), cause}; }
  bool operator==(const Failure&) const = default;
};

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::decay_t<T>, Failure>, "a failure is not a value");

 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Asking a failure for its value is a programming error, caught at once.
  T& value() & { return *Checked(std::get_if<0>(&state_)); }
  const T& value() const& { return *Checked(std::get_if<0>(&state_)); }
  T&& value() && { return std::move(*Checked(std::get_if<0>(&state_))); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  // Only for a result that failed.
  const Failure& failure() const& { return *Checked(std::get_if<1>(&state_)); }
  Failure&& failure() && { return std::move(*Checked(std::get_if<1>(&state_))); }

 private:
  template <class P>
  static P* Checked(P* p) {
    if (!p) std::abort();
    return p;
  }
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }
  // Only for a result that failed.
  const Failure& failure() const& {
    if (!failure_) std::abort();
    return *failure_;
  }

 private:
  std::optional<Failure> failure_;
};

// For a Result<void> that succeeded: `return Ok();`.
inline Result<void> Ok() { return {}; }

}  // namespace quorlin
