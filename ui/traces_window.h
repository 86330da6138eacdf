#pragma once
// A window of its own with the picture of a measurement, and a button to
// save it. It does not block the main dialog.

#include <QWidget>

#include <string>

#include "plot/plot_data.h"

class QPushButton;

namespace quorlin::ui {

class CTracesWindow : public QWidget {
  Q_OBJECT

 public:
  explicit CTracesWindow(QWidget* parent = nullptr);

  void SetData(plot::PlotData data);
  const plot::PlotData& data() const { return data_; }

  // PNG, SVG or PDF by the path's extension; false with the reason in error.
  bool SavePicture(const QString& path, std::string& error) const;

 public slots:
  // Asks for a path with the save dialog and saves there.
  void OnSave();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  plot::PlotData data_;
  QPushButton* save_ = nullptr;
};

}  // namespace quorlin::ui
