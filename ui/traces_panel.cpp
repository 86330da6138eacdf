/*
 * Shows a measurement's traces with a movable marker and an optional memory trace, and saves them
 * as a picture. CTracesPanel owns the network, caption and memory; CPlotView holds only pointers
 * to them. A mouse move makes the view emit markerMoved, the panel's SetMarker hands the frequency
 * back to the view, and Refresh then brings picture, buttons and readout in line with the current
 * state. Painting is split into a cached background image and a foreground drawn afresh at each
 * paint.
 */
#include "ui/traces_panel.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "plot/marker_readout.h"
#include "ui/app_icon.h"

namespace quorlin::ui {

namespace {

constexpr char kNoData[] = "no measurement yet: read the four S-parameters, or start Live";
constexpr char kMarkerHint[] = "move the mouse over the traces for a marker";

}  // namespace

CPlotView::CPlotView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("IDC_TRACES_VIEW"));
  // Without tracking, Qt sends move events only while a mouse button is held, and the marker would
  // not follow a plain move.
  setMouseTracking(true);
  // A click puts the focus here, so Escape reaches the panel.
  setFocusPolicy(Qt::ClickFocus);
  // Tells Qt not to erase the widget first, so paintEvent must cover every pixel itself, including
  // when there is nothing to plot.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Below this the legends and axis titles run into each other.
  setMinimumSize(480, 300);
}

// Keeps the pointers without copying, so the objects must outlive their use here. A null memory
// means none is stored.
void CPlotView::SetPicture(const TwoPort* network, const plot::PlotCaption* caption, const TwoPort* memory,
                           unsigned memoryVersion) {
  network_ = network;
  caption_ = caption;
  memory_ = memory;
  memoryVersion_ = memoryVersion;
  update();
}

// Does not emit markerMoved, so the panel can call it from its handler for that signal without a
// loop.
void CPlotView::SetMarker(std::optional<double> hz) {
  markerHz_ = hz;
  update();
}

void CPlotView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!network_ || !caption_) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  const plot::PlotOverlay overlay{memory_, markerHz_};
  const plot::PlotScene scene = plot::SceneOf(*network_, *caption_, size(), overlay);
  const qreal ratio = devicePixelRatioF();
  // The version is compared because the memory can be replaced in place, at an unchanged address.
  // The pixel ratio changes when the window moves to a screen with another scale, and a null image
  // means nothing has been drawn yet.
  if (!(scene == scene_) || memoryVersion_ != backgroundMemory_ || background_.devicePixelRatio() != ratio ||
      background_.isNull()) {
    // At a ratio of 2, a 480 by 300 widget gets a 960 by 600 image. Setting the ratio on the image
    // lets the drawing code keep using 480 by 300 coordinates.
    background_ = QImage(size() * ratio, QImage::Format_RGB32);
    background_.setDevicePixelRatio(ratio);
    QPainter back(&background_);
    plot::DrawPlot(back, *network_, *caption_, size(), overlay, plot::PlotLayer::kBackground);
    scene_ = scene;
    backgroundMemory_ = memoryVersion_;
  }
  painter.drawImage(0, 0, background_);
  plot::DrawPlot(painter, *network_, *caption_, size(), overlay, plot::PlotLayer::kForeground);
}

// Uses the same layout inputs as the painting, size() included, so a mouse position maps to the
// frequency drawn under it.
void CPlotView::mouseMoveEvent(QMouseEvent* event) {
  if (!network_ || !caption_) return;
  // Off the panels the marker stays where it was, as a marker on the analyzer does.
  const std::optional<double> hz =
      plot::FrequencyAt(*network_, plot::LayoutPlot(*network_, *caption_, size()), event->position());
  if (hz) emit markerMoved(hz);
}

CTracesPanel::CTracesPanel(QWidget* parent) : QWidget(parent) {
  view_ = new CPlotView(this);
  readout_ = new QLabel(QString::fromLatin1(kNoData), this);
  readout_->setObjectName(QStringLiteral("IDC_TRACES_READOUT"));
  readout_->setWordWrap(true);
  // Text from the analyzer and numbers only: never markup.
  readout_->setTextFormat(Qt::PlainText);
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  store_ = new QPushButton(QStringLiteral("Store as memory"), this);
  store_->setObjectName(QStringLiteral("IDC_STORE_MEMORY"));
  clear_ = new QPushButton(QStringLiteral("Clear memory"), this);
  clear_->setObjectName(QStringLiteral("IDC_CLEAR_MEMORY"));
  save_ = new QPushButton(QStringLiteral("&Save picture..."), this);
  save_->setObjectName(QStringLiteral("IDC_SAVE_PICTURE"));
  // Push buttons inside a QDialog are auto-default, and Enter could otherwise press one of these.
  for (QPushButton* b : {store_, clear_, save_}) b->setAutoDefault(false);
  connect(store_, &QPushButton::clicked, this, &CTracesPanel::StoreMemory);
  connect(clear_, &QPushButton::clicked, this, &CTracesPanel::ClearMemory);
  connect(save_, &QPushButton::clicked, this, &CTracesPanel::OnSave);
  connect(view_, &CPlotView::markerMoved, this, &CTracesPanel::SetMarker);

  // Two lines hold the readout of four traces at the panel's smallest width.
  readout_->setMinimumHeight(2 * readout_->fontMetrics().lineSpacing());
  readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(readout_, 1);
  for (QPushButton* b : {store_, clear_, save_}) buttons->addWidget(b, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_, 1);
  layout->addLayout(buttons);
  // Has to come after the view, label and buttons exist, since it uses them all. It also gives the
  // view its pointers for the first time.
  Refresh();
}

// Moves into the existing members, so the pointers held by the view stay valid. The memory is left
// alone, which allows comparing it with the new data.
void CTracesPanel::SetData(TwoPort network, plot::PlotCaption caption) {
  network_ = std::move(network);
  caption_ = std::move(caption);
  Refresh();
}

void CTracesPanel::SetMarker(std::optional<double> hz) {
  view_->SetMarker(hz);
  Refresh();
}

QString CTracesPanel::readout() const { return readout_->text(); }

void CTracesPanel::StoreMemory() {
  if (!hasData()) return;
  // A full copy, so later SetData calls do not alter it. The version must go up with each change,
  // or the view may keep a background showing the old memory.
  memory_ = network_;
  ++memoryVersion_;
  Refresh();
}

void CTracesPanel::ClearMemory() {
  memory_.reset();
  ++memoryVersion_;
  Refresh();
}

// Call after any change to the network, caption, memory or marker. The readout falls back in
// steps: the marker's values if there is a reading, else the mouse hint, else the no-data text.
void CTracesPanel::Refresh() {
  view_->SetPicture(&network_, &caption_, memory_ ? &*memory_ : nullptr, memoryVersion_);
  store_->setEnabled(hasData());
  clear_->setEnabled(memory_.has_value());
  save_->setEnabled(hasData());
  QString text = QString::fromLatin1(hasData() ? kMarkerHint : kNoData);
  if (view_->marker())
    if (const std::optional<plot::MarkerReading> reading = plot::ReadMarker(network_, *view_->marker()))
      text = QString::fromStdString(plot::FormatMarkerReading(*reading));
  readout_->setText(text);
}

// Always 1000 by 750, whatever the panel's size. The memory and the marker are not passed on, so
// the saved picture shows the measurement alone.
Result<void> CTracesPanel::SavePicture(const QString& path) const {
  return plot::RenderPlot(network_, caption_, QFile::encodeName(path).toStdString(), 1000, 750);
}

void CTracesPanel::OnSave() {
  QFileDialog dialog(this, QStringLiteral("Save picture"), QString(),
                     QStringLiteral("PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("png"));
  // Drops any folder and the last extension from the title: "filter.v2.s2p" suggests
  // "filter.v2.png".
  dialog.selectFile(QFileInfo(QString::fromStdString(caption_.title)).completeBaseName() + QStringLiteral(".png"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  if (const Result<void> saved = SavePicture(dialog.selectedFiles().front()); !saved) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppName), QString::fromStdString(saved.failure().text),
                    QMessageBox::Ok, this);
    // Keeps Qt from guessing that a message containing "<" is rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
}

// The panel only emits the request and does not hide itself. Returning without the base class
// keeps the event accepted, so Escape does not travel on to a parent dialog and close it; other
// keys take the default route.
void CTracesPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    emit closeRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quorlin::ui
