/*
 * Converts text between UTF-8 and UTF-16 and resolves full paths with Win32 calls. Both
 * conversions call the system twice: once without a buffer to learn the length, then again to fill
 * a string of exactly that length.
 */
#include <windows.h>

#include <vector>

#include "base/wide_text.h"

namespace quorlin {

std::wstring WideFromUtf8(std::string_view text) {
  // The system call treats a source length of 0 as an error.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::wstring FullWidePath(const std::wstring& path) {
  std::vector<wchar_t> full(MAX_PATH);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return path;
    // On success n leaves out the terminating null; otherwise it is the size needed, which the
    // second attempt uses.
    if (n < full.size()) return std::wstring(full.data(), n);
    full.resize(n + 1);
  }
  return path;
}

}  // namespace quorlin
