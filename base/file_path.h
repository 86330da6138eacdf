#pragma once
// File names are UTF-8 strings throughout the program. These turn them into
// the standard library's paths and back without the narrow conversion that
// Windows does through the ANSI code page (POSIX takes the bytes as they are).

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorlin {

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// fopen on a UTF-8 name (on Windows _wfopen, past the ANSI code page). Null
// with the system error number (base/system_errors.h) in error.
std::FILE* OpenFile(const std::string& path, const char* mode, int& error);
// The system error number behind a failed read, write or close of a C
// stream (one OpenFile opened, stdout, stderr); never 0. ClearFileError
// before the call makes sure it is that call's.
int FileError();
void ClearFileError();

// "dir/amp.v2.s2p" with "_012" -> "dir/amp.v2_012.s2p": the suffix goes
// before the extension of the file's own name (a name without one, or
// starting with its only dot, takes it at the end); the rest of the path
// stays as given, separators included.
std::string InsertBeforeExtension(const std::string& path, std::string_view suffix);

}  // namespace quorlin
