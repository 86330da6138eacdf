#include "base/write_errors.h"
#include "gpib/system_text.h"

namespace quorlin::gpib {

// Win32 error codes, worded by the one owner of the system's texts.
std::string SystemErrorText(int error) { return ErrorText(error); }

// FormatMessageW is asked for English itself; no C library text is localised here.
CMessagesScope::CMessagesScope() = default;
CMessagesScope::~CMessagesScope() = default;

}  // namespace quorlin::gpib
