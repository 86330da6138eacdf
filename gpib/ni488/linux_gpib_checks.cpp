#include <cctype>
#include <cstdlib>
#include <string>

#include "gpib/ni488/linux_gpib_checks.h"

namespace quorlin::gpib::ni488 {

namespace {

bool WordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// The library's tokens: words and numbers, quoted strings, single
// characters; C comments and blanks between them.
std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (text.substr(at, 2) == "/*") {
      const std::size_t end = text.find("*/", at + 2);
      at = end == std::string_view::npos ? text.size() : end + 2;
    } else if (c == '"') {
      const std::size_t end = text.find('"', at + 1);
      tokens.emplace_back("\"");  // the text of a string names no board
      at = end == std::string_view::npos ? text.size() : end + 1;
    } else if (WordByte(c)) {
      const std::size_t start = at;
      while (at < text.size() && WordByte(text[at])) ++at;
      tokens.emplace_back(text.substr(start, at - start));
    } else {
      if (!std::isspace(static_cast<unsigned char>(c))) tokens.emplace_back(1, c);
      ++at;
    }
  }
  return tokens;
}

// A number as the library reads one (strtol with base 0: 0x hexadecimal, a
// leading 0 octal); -1 for anything else.
int Number(const std::string& token) {
  if (token.empty() || !std::isdigit(static_cast<unsigned char>(token[0]))) return -1;
  char* end = nullptr;
  const long value = std::strtol(token.c_str(), &end, 0);
  return *end == '\0' && value >= 0 && value < 1 << 20 ? static_cast<int>(value) : -1;
}

}  // namespace

std::vector<int> LinuxGpibBoards(std::string_view config) {
  const std::vector<std::string> t = Tokens(config);
  std::vector<int> boards;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != "interface" || t[i + 1] != "{") continue;
    // Up to the entry's closing brace: "minor = N".
    for (std::size_t j = i + 2; j < t.size() && t[j] != "}"; ++j) {
      if (t[j] == "minor" && j + 2 < t.size() && t[j + 1] == "=" && Number(t[j + 2]) >= 0) {
        boards.push_back(Number(t[j + 2]));
        break;
      }
    }
  }
  return boards;
}

}  // namespace quorlin::gpib::ni488
