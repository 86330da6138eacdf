#pragma once

// A "#A" block as the analyzer family frames binary transfers, with its
// two-byte count in either byte order (instruments differ).

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlin::test {

inline std::string Block(std::string_view data, bool msbFirst) {
  const std::size_t n = data.size();
  std::string block = "#A";
  block += static_cast<char>(msbFirst ? (n >> 8) & 0xFF : n & 0xFF);
  block += static_cast<char>(msbFirst ? n & 0xFF : (n >> 8) & 0xFF);
  return block + std::string(data);
}

}  // namespace quorlin::test
