/*
 * Turns constant tables of controls into Qt dialogs. Positions and sizes in the tables are in
 * dialog units, which BuildDialog scales by the dialog's font, so the layout grows with the text.
 * It works out every cell first, then creates each widget, widens labels and check boxes where
 * there is room, and places them. Each widget keeps its numeric id as a property and its symbolic
 * name as object name, so later code can find it by either.
 */
#include "ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace quorlin::ui {

namespace {

// Each row gives id, object name, kind, text, x, y, width, height and flags. Widgets are created
// in row order, which Qt also takes as the initial tab order, so moving a row changes how Tab
// travels.
constexpr ControlTemplate kMainControls[] = {
    {IDOK, "IDOK", ControlKind::kDefaultPushButton, "OK", 263, 7, 50, 16, kNoFlags},
    {IDCANCEL, "IDCANCEL", ControlKind::kPushButton, "Cancel", 263, 25, 50, 16, kNoFlags},
    {IDC_GPIB_ADDR, "IDC_GPIB_ADDR", ControlKind::kEdit, "", 150, 11, 40, 14, kAutoHScroll | kBorder},
    {kStaticId, "IDC_STATIC_GPIB_ADDR", ControlKind::kStatic, "GPIB ADDR", 193, 14, 37, 8, kNoFlags},
    {IDC_GET_SETTINGS, "IDC_GET_SETTINGS", ControlKind::kPushButton, "GetSettings", 14, 17, 53, 19, kNoFlags},
    {IDC_GENERIC_TEST, "IDC_GENERIC_TEST", ControlKind::kPushButton, "GenericTest", 17, 47, 121, 12, kDisabled},
    {IDC_INIT, "IDC_INIT", ControlKind::kPushButton, "INIT", 251, 120, 50, 14, kNoFlags},
    {IDC_PRESET, "IDC_PRESET", ControlKind::kPushButton, "PRESET", 247, 147, 50, 14, kNoFlags},
    {IDC_GENERIC_TEST2, "IDC_GENERIC_TEST2", ControlKind::kPushButton, "GenericTest2", 17, 64, 121, 12, kDisabled},
    {IDC_READ4_SPARAMS, "IDC_READ4_SPARAMS", ControlKind::kPushButton, "Read4Sparams  (CH1) and write s2p file", 7,
     172, 151, 14, kNoFlags},
    {IDC_USER_INFO, "IDC_USER_INFO", ControlKind::kEdit, "", 14, 157, 135, 11, kAutoHScroll | kBorder},
    {IDC_DISPLAY_SETTINGS, "IDC_DISPLAY_SETTINGS", ControlKind::kCheckBox, "Display settings", 78, 23, 66, 10,
     kAutoCheckBox},
    {IDC_USE_FORM5, "IDC_USE_FORM5", ControlKind::kCheckBox, "Use Form5 (Form4 used otherwise for older analyzers)", 27,
     87, 190, 10, kAutoCheckBox},
    // A running command: stopped here, and its step, then its result, below the buttons.
    {IDC_STOP, "IDC_STOP", ControlKind::kPushButton, "Stop", 263, 172, 50, 14, kDisabled},
    {IDC_STATUS, "IDC_STATUS", ControlKind::kStatic, "", 7, 189, 306, 8, kNoFlags},
    // The bench tools, in the room the controls above leave free.
    {IDC_LIVE, "IDC_LIVE", ControlKind::kPushButton, "Live", 14, 104, 36, 14, kToggle},
    {IDC_LIVE_SPARAM, "IDC_LIVE_SPARAM", ControlKind::kComboBox, "S11|S21|S12|S22", 54, 104, 36, 14, kNoFlags},
    {IDC_LIVE_RATE, "IDC_LIVE_RATE", ControlKind::kStatic, "", 94, 107, 60, 8, kNoFlags},
    {IDC_SHOW_TRACES, "IDC_SHOW_TRACES", ControlKind::kCheckBox, "Show traces", 14, 128, 60, 10, kAutoCheckBox},
    {IDC_MORE_OPTIONS, "IDC_MORE_OPTIONS", ControlKind::kPushButton, "More options...", 80, 126, 64, 14, kToggle},
    {IDC_BUS, "IDC_BUS", ControlKind::kPushButton, "Bus...", 150, 126, 40, 14, kNoFlags},
};

// The first three rows share kStaticId, so they can be told apart by object name but not by id.
constexpr ControlTemplate kAboutControls[] = {
    {kStaticId, "IDC_ABOUT_ICON", ControlKind::kIcon, "", 11, 17, 20, 20, kNoFlags},
    {kStaticId, "IDC_ABOUT_VERSION", ControlKind::kStatic, "Quorlin Version 1.0", 40, 10, 119, 8, kNoFlags},
    {kStaticId, "IDC_ABOUT_NOTICE", ControlKind::kStatic, "A bench utility for network analyzers", 40, 25, 119, 8,
     kNoFlags},
    {IDOK, "IDOK", ControlKind::kDefaultPushButton, "OK", 178, 7, 50, 16, kNoFlags},
};

// The new widget belongs to parent, which deletes it. The position is left to BuildDialog, since
// it depends on the other cells.
QWidget* CreateControl(const ControlTemplate& c, QDialog& parent) {
  const QString text = QString::fromUtf8(c.text);
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultPushButton: {
      auto* button = new QPushButton(text, &parent);
      button->setDefault(c.kind == ControlKind::kDefaultPushButton);
      // A kToggle button stays down until it is pressed again.
      button->setCheckable((c.flags & kToggle) != 0);
      w = button;
      break;
    }
    case ControlKind::kComboBox: {
      auto* combo = new QComboBox(&parent);
      // The text of a combo box is its list of entries: "S11|S21|S12|S22" gives four.
      combo->addItems(text.split(QLatin1Char('|')));
      w = combo;
      break;
    }
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(text, &parent);
      edit->setFrame((c.flags & kBorder) != 0);
      w = edit;
      break;
    }
    case ControlKind::kStatic:
      w = new QLabel(text, &parent);
      break;
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox(text, &parent);
      // A check box without automatic toggling only changes when the program says so.
      if (!(c.flags & kAutoCheckBox)) box->setAttribute(Qt::WA_TransparentForMouseEvents);
      w = box;
      break;
    }
    case ControlKind::kIcon: {
      auto* label = new QLabel(&parent);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      w = label;
      break;
    }
  }
  w->setObjectName(QString::fromLatin1(c.name));
  // The id FindControl compares with.
  w->setProperty(kControlIdProperty, c.id);
  w->setEnabled(!(c.flags & kDisabled));
  return w;
}

}  // namespace

const DialogTemplate kMainDialog{"Quorlin", 320, 200, kMainControls};
const DialogTemplate kAboutDialog{"About Quorlin", 235, 55, kAboutControls};

// Computes a * b / c, rounded to nearest with halves away from zero, or -1 when c is 0. The
// product is taken in 64 bits, so it cannot overflow before the division. For 50, 7, 4: 350 plus
// half of 4 is 352, and 352 / 4 is 88, where 87.5 was exact; with -50 the result is -88.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = std::llabs(c) / 2;
  // Integer division truncates toward zero, so the rounding is done on the magnitude and the sign
  // put back afterwards.
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

// x is the average width of the 52 letters, rounded, and y the font's height. Dividing by 26 gives
// twice the average, and adding 1 before halving rounds it: 390 pixels give 15, then 16 / 2 = 8
// for an average of 7.5.
BaseUnits BaseUnitsOf(const QFontMetrics& metrics) {
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

// Four horizontal units make one average letter, and eight vertical units one line height. With
// base units of 7 and 15, a 50 by 16 button becomes 88 by 30 pixels.
int ToPixelsX(int dialogUnits, BaseUnits units) { return MulDiv(dialogUnits, units.x, 4); }
int ToPixelsY(int dialogUnits, BaseUnits units) { return MulDiv(dialogUnits, units.y, 8); }

// With base units of 7 and 15, the 320 by 200 main dialog comes to 560 by 375 pixels.
QSize DialogSize(const QWidget& dialog, const DialogTemplate& layout) {
  const BaseUnits units = BaseUnitsOf(QFontMetrics(dialog.font()));
  return {ToPixelsX(layout.cx, units), ToPixelsY(layout.cy, units)};
}

// The font must be set before this call: sizes are worked out once from it and the dialog's size
// is then fixed.
void BuildDialog(QDialog& dialog, const DialogTemplate& layout) {
  dialog.setWindowTitle(QString::fromUtf8(layout.caption));
  const BaseUnits units = BaseUnitsOf(QFontMetrics(dialog.font()));
  dialog.setFixedSize(DialogSize(dialog, layout));
  // All cells are needed before the first widget is placed, because a label may be limited by a
  // control that comes later in the table.
  std::vector<QRect> cells;
  for (const ControlTemplate& c : layout.controls)
    cells.emplace_back(ToPixelsX(c.x, units), ToPixelsY(c.y, units), ToPixelsX(c.cx, units), ToPixelsY(c.cy, units));
  for (std::size_t i = 0; i < layout.controls.size(); ++i) {
    const ControlTemplate& c = layout.controls[i];
    QWidget* w = CreateControl(c, dialog);
    QRect cell = cells[i];
    // Labels were sized for a narrower font than most desktops use: let their
    // text run on to the right rather than clip it, up to the next control on
    // that row or the dialog's edge.
    if (c.kind == ControlKind::kStatic || c.kind == ControlKind::kCheckBox) {
      // With base units of 7 and 15, the "GPIB ADDR" label starts at 338 and is 65 wide. OK starts
      // at 460 and shares its rows, so the limit is 459 and the label may grow to 121.
      int limit = dialog.width();
      for (const QRect& other : cells)
        if (other.left() >= cell.right() && other.top() <= cell.bottom() && other.bottom() >= cell.top())
          limit = std::min(limit, other.left() - 1);
      // Takes the width the text wants, cut at the limit, but never less than the table's own
      // width.
      cell.setWidth(std::max(cell.width(), std::min(w->sizeHint().width(), limit - cell.left())));
    }
    w->setGeometry(cell);
  }
}

// Searches direct children and returns the first match, or null when there is none. Widgets
// without the property are passed over, as their empty value would otherwise read as id 0.
QWidget* FindControl(const QWidget& dialog, int id) {
  for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QVariant v = w->property(kControlIdProperty);
    if (v.isValid() && v.toInt() == id) return w;
  }
  return nullptr;
}

}  // namespace quorlin::ui
