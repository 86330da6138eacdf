/*
 * Works byte by byte and changes only ASCII letters or line breaks, so the bytes of UTF-8
 * characters pass through untouched.
 */
#include "base/text.h"

namespace quorlin {

std::string ToUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // Settling the length first keeps b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

void AppendAsOneLine(std::string& out, std::string_view text) {
  // Each byte yields exactly one, so a CR LF pair becomes two blanks.
  for (const char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
}

}  // namespace quorlin
