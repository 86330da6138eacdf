#include "plot/offscreen_gui.h"

#include <QGuiApplication>
#include <clocale>

namespace quorlin::plot {

namespace {
// QGuiApplication keeps references to both for its whole life.
int gArgc = 1;
char gArg0[] = "quorlin";
char* gArgv[] = {gArg0, nullptr};
}  // namespace

OffscreenGuiScope::OffscreenGuiScope() {
  if (QCoreApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  owned_ = std::make_unique<QGuiApplication>(gArgc, gArgv);
  std::setlocale(LC_NUMERIC, "C");
}

OffscreenGuiScope::~OffscreenGuiScope() = default;

bool OffscreenGuiScope::ok() const {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace quorlin::plot
