#pragma once
// UTF-8, which the program holds all text in, to and from the UTF-16 of the
// Windows wide-character calls. Windows only (wide_text_win32.cpp).

#include <string>
#include <string_view>

namespace quorlin {

// Malformed input becomes U+FFFD rather than failing.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The full path of path (GetFullPathNameW), or path itself when there is none.
std::wstring FullWidePath(const std::wstring& path);

}  // namespace quorlin
