/*
 * Turns a CRC into the fixed-width text that backup files store.
 */
#include "backup/backup_layout.h"

#include <cstdio>

namespace quorlin {

std::string ChecksumText(std::uint32_t crc) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  return text;
}

}  // namespace quorlin
