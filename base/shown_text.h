#pragma once
// Text from the analyzer or from a file, made safe to show on a terminal.

#include <string>
#include <string_view>

namespace quorlin {

// Every byte of text, with control characters other than line feed and tab
// (a NUL, ESC, CR, DEL, ...) written as "\xHH", so that none can end the
// text early or drive the terminal.
std::string EscapeControls(std::string_view text);

// Bytes as a C string literal's body: printable ASCII as it is, backslash,
// LF, CR and TAB as \\, \n, \r, \t, the rest as "\xHH"; a non-NUL `quote`
// is escaped too, so the result can stand between two of them.
std::string EscapeAsC(std::string_view bytes, char quote = '\0');

}  // namespace quorlin
