#pragma once
// System error texts in English whatever the user's locale, for the causes
// shown beside failure messages.

#include <string>

namespace quorlin::gpib {

// strerror's text for errno value error: "No such file or directory"; on
// Windows the system's text for a Win32 error code.
std::string SystemErrorText(int error);

// While alive, texts the C library formats on this thread (dlerror,
// gai_strerror) come in the C locale's words.
class CMessagesScope {
 public:
  CMessagesScope();
  ~CMessagesScope();
  CMessagesScope(const CMessagesScope&) = delete;
  CMessagesScope& operator=(const CMessagesScope&) = delete;

 private:
  void* previous_ = nullptr;
};

}  // namespace quorlin::gpib
