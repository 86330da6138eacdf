#include "ui/quorlin_app.h"

#include "ui/app_icon.h"
#include "ui/quorlin_dlg.h"

namespace quorlin::ui {

CQuorlinApp::CQuorlinApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kAppName));
  setApplicationVersion(QStringLiteral(QUORLIN_VERSION));
  setDesktopFileName(QStringLiteral("quorlin"));
  setWindowIcon(AppIcon());
}

int CQuorlinApp::InitInstance(gpib::Bus& bus) {
  CQuorlinDlg dialog(bus);
  dialog.exec();  // OK or Cancel: either way the run is over
  return 0;
}

}  // namespace quorlin::ui
