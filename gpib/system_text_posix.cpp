/*
 * Gets English texts from one C locale object, made on first use and kept, without touching the
 * process-wide locale.
 */
#include <locale.h>
#include <string.h>

#include "gpib/system_text.h"

namespace quorlin::gpib {

namespace {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

std::string SystemErrorText(int error) {
  const locale_t c = CLocale();
  if (c == static_cast<locale_t>(nullptr)) return "error " + std::to_string(error);
  return strerror_l(error, c);
}

CMessagesScope::CMessagesScope() {
  if (const locale_t c = CLocale(); c != static_cast<locale_t>(nullptr)) previous_ = uselocale(c);
}

CMessagesScope::~CMessagesScope() {
  // Null means that no switch took place, so there is nothing to put back.
  if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace quorlin::gpib
