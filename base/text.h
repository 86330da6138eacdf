#pragma once
// Case and blank helpers for ASCII command text. The C locale's rules,
// whatever the user's locale: commands and options are ASCII.

#include <string>
#include <string_view>

namespace quorlin {

// ' ', '\t', '\n', '\v', '\f', '\r': isspace in the C locale.
constexpr bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

std::string_view TrimBlanks(std::string_view text);
std::string_view TrimLeadingBlanks(std::string_view text);

}  // namespace quorlin
