#pragma once
// A locale whose decimal separator is a comma, by the name the platform's C
// library knows it (Debian: package locales-all).

namespace quorlin::test {

#ifdef _WIN32
inline constexpr const char* kDecimalCommaLocale = "German_Germany.1252";
#else
inline constexpr const char* kDecimalCommaLocale = "de_DE.UTF-8";
#endif

}  // namespace quorlin::test
