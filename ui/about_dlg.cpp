/*
 * Builds the About box from its template, then looks its controls up by name or id, so BuildDialog
 * has to run first.
 */
#include "ui/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "ui/app_icon.h"
#include "ui/dialog_template.h"

namespace quorlin::ui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  BuildDialog(*this, kAboutDialog);
  setWindowIcon(AppIcon());
  if (auto* icon = findChild<QLabel*>(QStringLiteral("IDC_ABOUT_ICON"))) {
    // The cell's width and height scale separately, so the smaller one bounds the square.
    const int side = std::min(icon->width(), icon->height());
    icon->setPixmap(AppIcon().pixmap(side, side));
  }
  if (auto* ok = qobject_cast<QPushButton*>(FindControl(*this, IDOK))) {
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
  }
}

}  // namespace quorlin::ui
