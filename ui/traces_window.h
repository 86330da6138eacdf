#pragma once
// A window of its own with the picture of a measurement, and a button to
// save it. It does not block the main dialog.

#include <QWidget>

#include <string>

#include "analysis/two_port.h"
#include "base/result.h"
#include "plot/plot_renderer.h"

class QPushButton;

namespace quorlin::ui {

class CTracesWindow : public QWidget {
  Q_OBJECT

 public:
  explicit CTracesWindow(QWidget* parent = nullptr);

  void SetData(TwoPort network, plot::PlotCaption caption);
  const TwoPort& network() const { return network_; }
  const plot::PlotCaption& caption() const { return caption_; }

  // PNG, SVG or PDF by the path's extension; the reason as the failure's text.
  Result<void> SavePicture(const QString& path) const;

 public slots:
  // Asks for a path with the save dialog and saves there.
  void OnSave();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TwoPort network_;
  plot::PlotCaption caption_;
  QPushButton* save_ = nullptr;
};

}  // namespace quorlin::ui
