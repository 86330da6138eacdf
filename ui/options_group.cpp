/*
 * Builds the panel of measurement options and converts between its widgets and an OptionFields.
 * The constructor creates the widgets and lays them out, fields() reads them and SetFields()
 * writes them. Texts pass through unparsed, while the spin boxes keep numbers within their limits.
 * The format and unit lists are filled from two tables whose order all three functions share.
 */
#include "ui/options_group.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <array>

#include "analysis/sparams.h"

namespace quorlin::ui {

namespace {

constexpr char kAsSet[] = "as set";

// The position in this table is also the index in the combo box. Reordering it changes the list on
// screen, but the constructor, fields() and SetFields() stay in step because they all go through
// it.
constexpr std::array<TouchstoneFormat, 3> kFormats{TouchstoneFormat::kMagnitudeAngle, TouchstoneFormat::kDbAngle,
                                                   TouchstoneFormat::kRealImaginary};
constexpr std::array<TouchstoneUnit, 4> kUnits{TouchstoneUnit::kHz, TouchstoneUnit::kKHz, TouchstoneUnit::kMHz,
                                               TouchstoneUnit::kGHz};

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Hands the widget back with its own type, so it can be created, named and stored in one
// expression.
template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QLineEdit* FrequencyField(QWidget* parent, const char* name) {
  auto* edit = Named(new QLineEdit(parent), name);
  // A placeholder is only drawn, so text() of an untouched field is still empty, which means "as
  // the analyzer is set".
  edit->setPlaceholderText(QString::fromLatin1(kAsSet));
  edit->setToolTip(QStringLiteral("300kHz, 1.5GHz, 2e9; empty: as the analyzer is set"));
  return edit;
}

}  // namespace

COptionsGroup::COptionsGroup(QWidget* parent)
    : QGroupBox(QStringLiteral("More options (an empty field leaves the analyzer as it is set)"), parent) {
  points_ = Named(new QComboBox(this), "IDC_OPT_POINTS");
  points_->setEditable(true);
  // The blank first entry lets the user return to "as set" after picking a count.
  points_->addItem(QString());
  for (const int count : quorlin::kPointCounts) points_->addItem(QString::number(count));
  points_->lineEdit()->setPlaceholderText(QString::fromLatin1(kAsSet));
  start_ = FrequencyField(this, "IDC_OPT_START");
  stop_ = FrequencyField(this, "IDC_OPT_STOP");
  ifBandwidth_ = FrequencyField(this, "IDC_OPT_IFBW");
  averaging_ = Named(new QSpinBox(this), "IDC_OPT_AVERAGING");
  averaging_->setRange(0, kMaxAveragingFactor);
  // Qt shows this text in place of the minimum, here 0, while value() still returns 0. The digits
  // box below uses the same device for "default".
  averaging_->setSpecialValueText(QString::fromLatin1(kAsSet));
  averaging_->setToolTip(QStringLiteral("the averaging factor, switched on for the measurement"));
  format_ = Named(new QComboBox(this), "IDC_OPT_FORMAT");
  for (const TouchstoneFormat f : kFormats) format_->addItem(Text(TouchstoneFormatName(f)));
  unit_ = Named(new QComboBox(this), "IDC_OPT_UNIT");
  for (const TouchstoneUnit u : kUnits) unit_->addItem(Text(TouchstoneUnitName(u)));
  digits_ = Named(new QSpinBox(this), "IDC_OPT_DIGITS");
  digits_->setRange(0, kMaxTouchstoneDigits);
  digits_->setSpecialValueText(QStringLiteral("default"));
  digits_->setToolTip(QStringLiteral("significant digits of every value; default: six decimals"));
  touchstone_ = Named(new QComboBox(this), "IDC_OPT_TOUCHSTONE");
  touchstone_->addItems({QStringLiteral("1"), QStringLiteral("2")});
  fullHeader_ = Named(new QCheckBox(QStringLiteral("Full header"), this), "IDC_OPT_FULL_HEADER");
  fullHeader_->setToolTip(QStringLiteral("comment lines with the analyzer's settings, the bus and the time"));
  series_ = Named(new QSpinBox(this), "IDC_OPT_SERIES");
  series_->setRange(1, kMaxSeriesRuns);
  series_->setSuffix(QStringLiteral(" file(s)"));
  series_->setToolTip(QStringLiteral("more than one: NAME_001.s2p, NAME_002.s2p, ..."));
  interval_ = Named(new QDoubleSpinBox(this), "IDC_OPT_INTERVAL");
  interval_->setRange(0, kMaxSeriesIntervalS);
  interval_->setDecimals(1);
  interval_->setSuffix(QStringLiteral(" s"));
  interval_->setToolTip(QStringLiteral("from the start of one measurement of a series to the start of the next"));

  auto* grid = new QGridLayout(this);
  // Each pair takes two columns, label then field: pair 2 lands in columns 4 and 5. With an empty
  // label the first column stays vacant, as for the check box, which carries its own text.
  const auto place = [&](int row, int pair, const QString& label, QWidget* field) {
    if (!label.isEmpty()) grid->addWidget(new QLabel(label, this), row, 2 * pair);
    grid->addWidget(field, row, 2 * pair + 1);
  };
  place(0, 0, QStringLiteral("Points"), points_);
  place(0, 1, QStringLiteral("Start"), start_);
  place(0, 2, QStringLiteral("Stop"), stop_);
  place(1, 0, QStringLiteral("IF bandwidth"), ifBandwidth_);
  place(1, 1, QStringLiteral("Averaging"), averaging_);
  place(1, 2, QString(), fullHeader_);
  place(2, 0, QStringLiteral("Format"), format_);
  place(2, 1, QStringLiteral("Unit"), unit_);
  place(2, 2, QStringLiteral("Digits"), digits_);
  place(3, 0, QStringLiteral("Touchstone"), touchstone_);
  place(3, 1, QStringLiteral("Series"), series_);
  place(3, 2, QStringLiteral("Interval"), interval_);
  // The field columns take up the extra width; the label columns keep to their text.
  for (int column : {1, 3, 5}) grid->setColumnStretch(column, 1);
}

OptionFields COptionsGroup::fields() const {
  OptionFields f;
  f.points = points_->currentText().toStdString();
  f.start = start_->text().toStdString();
  f.stop = stop_->text().toStdString();
  f.ifBandwidth = ifBandwidth_->text().toStdString();
  f.averaging = averaging_->value();
  // currentIndex() is -1 when nothing is selected, and cast to size_t that would index far outside
  // the table. max() turns it into the first entry.
  f.layout.format = kFormats[static_cast<std::size_t>(std::max(0, format_->currentIndex()))];
  f.layout.unit = kUnits[static_cast<std::size_t>(std::max(0, unit_->currentIndex()))];
  f.layout.digits = digits_->value();
  f.layout.version = touchstone_->currentIndex() == 1 ? 2 : 1;
  f.fullHeader = fullHeader_->isChecked();
  f.seriesRuns = series_->value();
  f.intervalS = interval_->value();
  return f;
}

// What is set may not read back the same. The spin boxes clamp to their ranges, so a series count
// of 0 becomes 1, and the interval is rounded to one decimal, so 0.04 becomes 0. A point count
// that is not in the list is kept as text.
void COptionsGroup::SetFields(const OptionFields& f) {
  points_->setEditText(QString::fromStdString(f.points));
  start_->setText(QString::fromStdString(f.start));
  stop_->setText(QString::fromStdString(f.stop));
  ifBandwidth_->setText(QString::fromStdString(f.ifBandwidth));
  averaging_->setValue(f.averaging);
  // A format missing from the table matches nothing and leaves the current selection as it is; the
  // unit loop works likewise.
  for (std::size_t i = 0; i < kFormats.size(); ++i)
    if (kFormats[i] == f.layout.format) format_->setCurrentIndex(static_cast<int>(i));
  for (std::size_t i = 0; i < kUnits.size(); ++i)
    if (kUnits[i] == f.layout.unit) unit_->setCurrentIndex(static_cast<int>(i));
  digits_->setValue(f.layout.digits);
  // Any version other than 2 selects the first entry, so fields() reports it as 1.
  touchstone_->setCurrentIndex(f.layout.version == 2 ? 1 : 0);
  fullHeader_->setChecked(f.fullHeader);
  series_->setValue(f.seriesRuns);
  interval_->setValue(f.intervalS);
}

}  // namespace quorlin::ui
