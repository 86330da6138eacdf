#include <system_error>

#include "gpib/system_text.h"

namespace quorlin::gpib {

std::string SystemErrorText(int error) { return std::generic_category().message(error); }

// The C runtime's texts do not follow the user's locale here.
CMessagesScope::CMessagesScope() = default;
CMessagesScope::~CMessagesScope() = default;

}  // namespace quorlin::gpib
