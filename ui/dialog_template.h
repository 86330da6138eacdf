#pragma once
// Dialog layouts as tables in dialog units, laid out in pixels from the
// dialog font's metrics, so the windows keep their proportions with any font.

#include <span>

class QDialog;
class QFontMetrics;
class QSize;
class QWidget;

namespace quorlin::ui {

enum class ControlKind { kPushButton, kDefaultPushButton, kEdit, kStatic, kCheckBox, kIcon, kComboBox };

enum ControlFlag : unsigned {
  kNoFlags = 0,
  kDisabled = 1u << 0,
  kAutoCheckBox = 1u << 1,  // toggles itself when clicked
  kAutoHScroll = 1u << 2,   // an edit that scrolls instead of refusing text at its right edge
  kBorder = 1u << 3,
  kToggle = 1u << 4,  // a push button that stays down until pressed again
};

inline constexpr int kStaticId = -1;  // labels that nothing refers to

struct ControlTemplate {
  int id;
  const char* name;  // the widget's objectName
  ControlKind kind;
  const char* text;  // a combo box's items, separated by '|'
  int x, y, cx, cy;  // dialog units
  unsigned flags;
};

struct DialogTemplate {
  const char* caption;
  int cx, cy;  // client size in dialog units
  std::span<const ControlTemplate> controls;
};

// Control ids shared with the handlers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_GPIB_ADDR = 1000;
inline constexpr int IDC_GET_SETTINGS = 1001;
inline constexpr int IDC_GENERIC_TEST = 1002;
inline constexpr int IDC_INIT = 1003;
inline constexpr int IDC_PRESET = 1004;
inline constexpr int IDC_GENERIC_TEST2 = 1006;
inline constexpr int IDC_READ4_SPARAMS = 1007;
inline constexpr int IDC_USER_INFO = 1008;
inline constexpr int IDC_DISPLAY_SETTINGS = 1009;
inline constexpr int IDC_USE_FORM5 = 1010;
inline constexpr int IDC_STOP = 1011;
inline constexpr int IDC_STATUS = 1012;
// The bench tools beside the measurement commands.
inline constexpr int IDC_SHOW_TRACES = 1013;
inline constexpr int IDC_LIVE = 1014;
inline constexpr int IDC_LIVE_SPARAM = 1015;
inline constexpr int IDC_LIVE_RATE = 1016;
inline constexpr int IDC_MORE_OPTIONS = 1017;
inline constexpr int IDC_BUS = 1018;
// Built in code below the dialog's controls, not from the table.
inline constexpr int IDC_OPTIONS = 1019;
inline constexpr int IDC_TRACES = 1020;

extern const DialogTemplate kMainDialog;   // IDD_MAIN
extern const DialogTemplate kAboutDialog;  // IDD_ABOUTBOX

// The property holding a control's id.
inline constexpr const char* kControlIdProperty = "controlId";

struct BaseUnits {
  int x = 0;  // pixels per 4 horizontal dialog units
  int y = 0;  // pixels per 8 vertical dialog units
};

// a * b / c rounded half away from zero, without intermediate overflow.
int MulDiv(int a, int b, int c);

// Average character width (over the 52 letters, rounded) and character height.
BaseUnits BaseUnitsOf(const QFontMetrics& metrics);

int ToPixelsX(int dialogUnits, BaseUnits units);
int ToPixelsY(int dialogUnits, BaseUnits units);

// Sets the caption and a fixed size and creates every control as a child of
// dialog, in table order (which is also the tab order).
void BuildDialog(QDialog& dialog, const DialogTemplate& layout);

// The size BuildDialog gives a layout, in pixels of dialog's font.
QSize DialogSize(const QWidget& dialog, const DialogTemplate& layout);

// The child carrying id, or null.
QWidget* FindControl(const QWidget& dialog, int id);

}  // namespace quorlin::ui
