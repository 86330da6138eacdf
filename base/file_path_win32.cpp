#include "base/file_path.h"
#include "base/wide_text.h"

namespace quorlin {

std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(WideFromUtf8(utf8)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

}  // namespace quorlin
