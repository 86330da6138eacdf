#include "ui/traces_window.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "plot/plot_renderer.h"
#include "ui/app_icon.h"

namespace quorlin::ui {

namespace {
constexpr int kButtonRowHeight = 40;
}

CTracesWindow::CTracesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Quorlin traces"));
  setWindowIcon(AppIcon());
  resize(1000, 750 + kButtonRowHeight);
  // Below this the legends and axis titles run into each other.
  setMinimumSize(480, 360 + kButtonRowHeight);
  save_ = new QPushButton(QStringLiteral("&Save picture..."), this);
  connect(save_, &QPushButton::clicked, this, &CTracesWindow::OnSave);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addLayout(buttons);
}

void CTracesWindow::SetData(plot::PlotData data) {
  data_ = std::move(data);
  setWindowTitle(QStringLiteral("Quorlin traces: ") + QString::fromStdString(data_.title));
  update();
}

bool CTracesWindow::SavePicture(const QString& path, std::string& error) const {
  return plot::RenderPlot(data_, QFile::encodeName(path).toStdString(), 1000, 750, error);
}

void CTracesWindow::OnSave() {
  QFileDialog dialog(this, QStringLiteral("Save picture"), QString(),
                     QStringLiteral("PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("png"));
  dialog.selectFile(QFileInfo(QString::fromStdString(data_.title)).completeBaseName() + QStringLiteral(".png"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::string error;
  if (!SavePicture(dialog.selectedFiles().front(), error)) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppName), QString::fromStdString(error),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
}

void CTracesWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QSize plotSize(width(), std::max(0, height() - kButtonRowHeight));
  if (!plotSize.isEmpty()) plot::DrawPlot(painter, data_, plotSize);
}

}  // namespace quorlin::ui
