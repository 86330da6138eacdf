/*
 * Both functions walk the input byte by byte and build a new string, with visible escapes in place
 * of the bytes they do not let through.
 */
#include "base/shown_text.h"

namespace quorlin {

std::string EscapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // As unsigned, bytes from 0x80 up pass the 0x20 test, so UTF-8 text stays readable; a signed
    // char would compare as negative.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte != 0x7f) || c == '\n' || c == '\t') {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    }
  }
  return shown;
}

std::string EscapeAsC(std::string_view bytes, char quote) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      case '\\': text += "\\\\"; break;
      default:
        if (quote != '\0' && c == quote) {
          text += '\\';
          text += quote;
        } else if (byte >= 0x20 && byte < 0x7f) {
          text += c;
        } else {
          // Bytes from 0x80 up land here too, unlike in EscapeControls: 0xC3 becomes \xc3, high
          // nibble first.
          text += "\\x";
          text += kHex[byte >> 4];
          text += kHex[byte & 0xf];
        }
    }
  }
  return text;
}

}  // namespace quorlin
