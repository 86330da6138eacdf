#pragma once
// Writing a whole file so that an existing regular file is either kept as it
// was or replaced by the complete new text. Where no temporary file can be
// made beside it, and for devices and FIFOs, the target is written in place:
// space is reserved first, but a write error there can still leave it cut.

#include <string>
#include <string_view>

#include "base/message.h"

namespace quorlin {

// Symbolic links are followed; a regular file is replaced through a temporary
// file beside it (keeping its permission bits), a device or FIFO is written in
// place. Failures go to sink as "error opening file" or
// "error writing file: REASON"; returns true when the text was written.
bool WriteWholeFile(const std::string& path, std::string_view text, const MessageSink& sink);

}  // namespace quorlin
