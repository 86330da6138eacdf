#pragma once
// Case and blank helpers for ASCII text. The C locale's rules, whatever the
// user's locale: commands, options and file keywords are ASCII.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlin {

// A set of blank characters, tested with one bit lookup: the Touchstone
// reader trims every field of every line with it.
class BlankSet {
 public:
  constexpr explicit BlankSet(std::string_view blanks) {
    for (const char c : blanks) bits_[Byte(c) / 64] |= std::uint64_t{1} << (Byte(c) % 64);
  }
  constexpr bool Has(char c) const { return (bits_[Byte(c) / 64] >> (Byte(c) % 64)) & 1; }

 private:
  static constexpr unsigned Byte(char c) { return static_cast<unsigned char>(c); }
  std::array<std::uint64_t, 4> bits_{};
};

// What isspace takes in the C locale. Readers that give some of these a
// meaning of their own (a line end, a form feed) use a smaller set.
inline constexpr BlankSet kBlanks{" \t\n\v\f\r"};

std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);
// The same letters, whatever their case ("GHz" and "ghz").
bool EqualsNoCase(std::string_view a, std::string_view b);

// text with each CR and LF as a blank, so that a comment from the user or
// the instrument stays on its one line of a file.
void AppendAsOneLine(std::string& out, std::string_view text);

constexpr std::string_view TrimLeadingBlanks(std::string_view text, const BlankSet& blanks = kBlanks) {
  std::size_t i = 0;
  while (i < text.size() && blanks.Has(text[i])) ++i;
  return text.substr(i);
}

constexpr std::string_view TrimBlanks(std::string_view text, const BlankSet& blanks = kBlanks) {
  text = TrimLeadingBlanks(text, blanks);
  std::size_t n = text.size();
  while (n > 0 && blanks.Has(text[n - 1])) --n;
  return text.substr(0, n);
}

}  // namespace quorlin
