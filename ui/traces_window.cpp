/*
 * Shows one measurement's plot in a separate top-level window with a button to save it. SetData
 * replaces the network and caption and schedules a repaint; paintEvent draws the plot directly on
 * the window, above a strip kept free for the button. Saving renders the same data anew at a fixed
 * size instead of grabbing the screen.
 */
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
// The constructor's sizes and paintEvent both count on this height, so the plot and the button do
// not overlap.
constexpr int kButtonRowHeight = 40;
}

CTracesWindow::CTracesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Quorlin traces"));
  setWindowIcon(AppIcon());
  // Leaves a plot area of 1000 by 750, the same size SavePicture renders.
  resize(1000, 750 + kButtonRowHeight);
  // Below this the legends and axis titles run into each other.
  setMinimumSize(480, 360 + kButtonRowHeight);
  save_ = new QPushButton(QStringLiteral("&Save picture..."), this);
  connect(save_, &QPushButton::clicked, this, &CTracesWindow::OnSave);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  // The stretch pushes the button row to the bottom; the space above belongs to no widget and is
  // painted by paintEvent.
  layout->addStretch();
  layout->addLayout(buttons);
}

void CTracesWindow::SetData(TwoPort network, plot::PlotCaption caption) {
  network_ = std::move(network);
  caption_ = std::move(caption);
  setWindowTitle(QStringLiteral("Quorlin traces: ") + QString::fromStdString(caption_.title));
  update();
}

Result<void> CTracesWindow::SavePicture(const QString& path) const {
  return plot::RenderPlot(network_, caption_, QFile::encodeName(path).toStdString(), 1000, 750);
}

void CTracesWindow::OnSave() {
  QFileDialog dialog(this, QStringLiteral("Save picture"), QString(),
                     QStringLiteral("PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("png"));
  dialog.selectFile(QFileInfo(QString::fromStdString(caption_.title)).completeBaseName() + QStringLiteral(".png"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  if (const Result<void> saved = SavePicture(dialog.selectedFiles().front()); !saved) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppName), QString::fromStdString(saved.failure().text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
}

void CTracesWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // A height of 790 leaves 750 for the plot. A height of 40 or less gives 0, an empty size, and
  // the drawing is skipped.
  const QSize plotSize(width(), std::max(0, height() - kButtonRowHeight));
  if (!plotSize.isEmpty()) plot::DrawPlot(painter, network_, caption_, plotSize);
}

}  // namespace quorlin::ui
