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

int CQuorlinApp::InitInstance(OpenedBus& bus, RememberedSettings& remembered) {
  CQuorlinDlg dialog(bus.bus());
  dialog.Restore(remembered);
  dialog.SetBusSwitcher([&dialog, &bus](const std::string& busString) {
    // The analyzer on the old bus goes back to its front panel first.
    dialog.analyzer.GoToLocal();
    return bus.Switch(busString);
  });
  dialog.exec();  // OK or Cancel: either way the run is over
  remembered = dialog.Remembered();
  return 0;
}

}  // namespace quorlin::ui
