#pragma once
// The checksum of the backup file's blocks and of the whole file.

#include <cstdint>
#include <string_view>

namespace quorlin {

// CRC-32 as zlib, PNG and Ethernet compute it (reflected polynomial
// 0xEDB88320, starting from and finally inverted with 0xFFFFFFFF), so any
// language's library can check a backup: Crc32("123456789") is 0xcbf43926.
std::uint32_t Crc32(std::string_view bytes);

}  // namespace quorlin
