#pragma once
// Text from the analyzer or from a file, made safe to show on a terminal.

#include <string>
#include <string_view>

namespace quorlin {

// Every byte of text, with control characters other than line feed and tab
// (a NUL, ESC, CR, DEL, ...) written as "\xHH", so that none can end the
// text early or drive the terminal.
std::string EscapeControls(std::string_view text);

}  // namespace quorlin
