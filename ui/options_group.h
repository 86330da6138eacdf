#pragma once
// "More options...": the sweep set-up, the file layout, the full header and
// a series, below the dialog's own controls. An empty field leaves the
// analyzer as it is set, and the defaults write the file the dialog always
// wrote.

#include <QGroupBox>

#include "ui/measure_options.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace quorlin::ui {

class COptionsGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit COptionsGroup(QWidget* parent = nullptr);

  OptionFields fields() const;
  void SetFields(const OptionFields& fields);

 private:
  QComboBox* points_;
  QLineEdit* start_;
  QLineEdit* stop_;
  QLineEdit* ifBandwidth_;
  QSpinBox* averaging_;
  QComboBox* format_;
  QComboBox* unit_;
  QSpinBox* digits_;
  QComboBox* touchstone_;
  QCheckBox* fullHeader_;
  QSpinBox* series_;
  QDoubleSpinBox* interval_;
};

}  // namespace quorlin::ui
