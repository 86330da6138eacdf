#pragma once
// The About box: icon, version line, notice line and OK.

#include <QDialog>

namespace quorlin::ui {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace quorlin::ui
