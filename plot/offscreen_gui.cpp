#include "plot/offscreen_gui.h"

#include <QGuiApplication>
#include <QtGlobal>

#include <clocale>
#include <cstdio>

namespace quorlin::plot {

namespace {
// QGuiApplication keeps references to both for its whole life.
int gArgc = 1;
char gArg0[] = "quorlin";
char* gArgv[] = {gArg0, nullptr};

QtMessageHandler gPreviousHandler = nullptr;

// Drawing needs no runtime folder; without XDG_RUNTIME_DIR Qt says so on
// stderr, where a command-line user would take it for a failure.
void DropRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: "))) return;
  if (gPreviousHandler)
    gPreviousHandler(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(message));
}
}  // namespace

OffscreenGuiScope::OffscreenGuiScope() {
  if (QCoreApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  gPreviousHandler = qInstallMessageHandler(DropRuntimeFolderWarning);
  owned_ = std::make_unique<QGuiApplication>(gArgc, gArgv);
  std::setlocale(LC_NUMERIC, "C");
}

OffscreenGuiScope::~OffscreenGuiScope() {
  if (!owned_) return;
  owned_.reset();
  qInstallMessageHandler(gPreviousHandler);
}

bool OffscreenGuiScope::ok() const {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace quorlin::plot
