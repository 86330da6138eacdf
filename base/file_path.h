#pragma once
// File names are UTF-8 strings throughout the program. These turn them into
// the standard library's paths and back without the narrow conversion that
// Windows does through the ANSI code page (POSIX takes the bytes as they are).

#include <filesystem>
#include <string>
#include <string_view>

namespace quorlin {

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace quorlin
