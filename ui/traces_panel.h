#pragma once
// The traces of the last measurement, or of the live sweep, below the
// dialog's controls: dB magnitude, phase and Smith chart as the command
// line's plot draws them, a marker that follows the mouse with its readout,
// and one memory trace shown dashed. Escape asks for the panel to close.

#include <QImage>
#include <QWidget>

#include <optional>

#include "analysis/two_port.h"
#include "base/result.h"
#include "plot/plot_renderer.h"

class QLabel;
class QPushButton;

namespace quorlin::ui {

// The picture itself: follows the mouse with the marker.
class CPlotView : public QWidget {
  Q_OBJECT

 public:
  explicit CPlotView(QWidget* parent = nullptr);

  // memoryVersion changes whenever the memory does.
  void SetPicture(const TwoPort* network, const plot::PlotCaption* caption, const TwoPort* memory,
                  unsigned memoryVersion);
  void SetMarker(std::optional<double> hz);
  std::optional<double> marker() const { return markerHz_; }

 signals:
  void markerMoved(std::optional<double> hz);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  const TwoPort* network_ = nullptr;
  const plot::PlotCaption* caption_ = nullptr;
  const TwoPort* memory_ = nullptr;
  std::optional<double> markerHz_;
  // The picture's background as last drawn, kept while its scene and the
  // memory stay: a live sweep redraws only its curves.
  QImage background_;
  plot::PlotScene scene_;
  unsigned memoryVersion_ = 0;
  unsigned backgroundMemory_ = ~0u;
};

class CTracesPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CTracesPanel(QWidget* parent = nullptr);

  // Redraws with network; the marker stays at its frequency and reads the new values.
  void SetData(TwoPort network, plot::PlotCaption caption);
  const TwoPort& network() const { return network_; }
  const plot::PlotCaption& caption() const { return caption_; }
  bool hasData() const { return !network_.frequencies.empty(); }

  // The marker at the sample nearest hz, as the mouse puts it; nullopt removes it.
  void SetMarker(std::optional<double> hz);
  // The marker's readout, or what to do for one.
  QString readout() const;

  const std::optional<TwoPort>& memory() const { return memory_; }
  CPlotView* view() const { return view_; }

  // PNG, SVG or PDF by the path's extension, as `plot` draws the file; the
  // reason as the failure's text.
  Result<void> SavePicture(const QString& path) const;

 public slots:
  // "Store as memory": the traces shown now, kept and drawn dashed.
  void StoreMemory();
  void ClearMemory();
  // Asks for a path with the save dialog and saves there.
  void OnSave();

 signals:
  void closeRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh();

  TwoPort network_;
  plot::PlotCaption caption_;
  std::optional<TwoPort> memory_;
  unsigned memoryVersion_ = 0;
  CPlotView* view_ = nullptr;
  QLabel* readout_ = nullptr;
  QPushButton* store_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace quorlin::ui
