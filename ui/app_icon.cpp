#include "ui/app_icon.h"

#include <QString>

// Resources of a static library need registering by hand.
static void InitResources() { Q_INIT_RESOURCE(quorlin); }

namespace quorlin::ui {

QIcon AppIcon() {
  static const bool registered = (InitResources(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/icons/quorlin.svg"));
}

}  // namespace quorlin::ui
