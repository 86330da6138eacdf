#pragma once
// The one whole-number parse: bus strings, adapter commands, command-line
// options and the dialog's address field all read their integers here.

#include <charconv>
#include <string_view>
#include <system_error>

namespace quorlin {

// A decimal number that fills all of text and fits T; false otherwise, and
// value is then left as it was.
template <typename T>
bool ParseWholeNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  T parsed{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

}  // namespace quorlin
