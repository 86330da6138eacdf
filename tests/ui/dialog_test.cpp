// The main dialog and the About box on real widgets: the control set, the
// keyboard, each command's bus traffic and messages, the save dialog and the
// message boxes as the user meets them.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyzer_fixture.h"
#include "app/bus_factory.h"
#include "simulator/sim_bus.h"
#include "fake_devices.h"
#include "modal_script.h"
#include "support/why.h"
#include "support/message_log.h"
#include "support/recording_bus.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"
#include "plot/marker_readout.h"
#include "plot/plot_model.h"
#include "ui/about_dlg.h"
#include "ui/app_icon.h"
#include "ui/dialog_template.h"
#include "ui/quorlin_dlg.h"
#include "ui/bus_dialog.h"
#include "ui/options_group.h"
#include "ui/traces_panel.h"
#include "spin_until.h"

namespace quorlin::test {
namespace {

using ui::CAboutDlg;
using ui::CQuorlinDlg;
using ui::FindControl;

// Drives the real dialogs inside the test process and then checks what reached the bus, which
// messages came out and what the widgets hold. A test first makes a bus, either a RecordingBus
// with scripted answers or the simulator, then puts a Bench around it. Commands run as jobs, so a
// test triggers one and calls WaitForJob before it looks at results. Modal boxes block their
// caller, so a ModalScript with the answers has to exist before the action that opens them.
// Controls are looked up by numeric id, and the casts here give null when the control is missing
// or of another type.
QLineEdit* Edit(const QWidget& w, int id) { return qobject_cast<QLineEdit*>(FindControl(w, id)); }
QCheckBox* Check(const QWidget& w, int id) { return qobject_cast<QCheckBox*>(FindControl(w, id)); }
QPushButton* Button(const QWidget& w, int id) { return qobject_cast<QPushButton*>(FindControl(w, id)); }

// ASSERT_TRUE can only be used in a function that returns void, so a failed MakeBus is recorded
// with EXPECT_TRUE and a null pointer is returned.
std::unique_ptr<gpib::Bus> SimBus() {
  Result<std::unique_ptr<gpib::Bus>> bus = MakeBus("sim");
  EXPECT_TRUE(bus) << Why(bus);
  return bus ? std::move(*bus) : nullptr;
}

// The dialog on a bus of the test's choice, its messages collected.
struct Bench {
  // The dialog gets the bus by reference, so a test declares its bus before its bench. With
  // collectMessages false no sink is set and the dialog opens real message boxes, which a
  // ModalScript then has to answer or the test would hang in the box.
  explicit Bench(gpib::Bus& bus, bool collectMessages = true) : dlg(std::make_unique<CQuorlinDlg>(bus)) {
    if (collectMessages) dlg->SetMessageSink(log.Sink());
  }
  // Declared before dlg because members are destroyed in reverse order: the sink given to the
  // dialog writes into this log, which therefore has to outlive the dialog.
  MessageLog log;
  std::unique_ptr<CQuorlinDlg> dlg;  // large: the traces live inside
};

TEST(DialogLayout, MulDivRoundsHalfAwayFromZero) {
  struct Row {
    int a, b, c, expected;
  };
  // Worked rows: 263 * 7 / 4 is 460.25 and gives 460, 3 * 6 / 4 is 4.5 and gives 5, and the same
  // with one negative factor gives -5, not -4. A zero divisor gives -1 instead of a division
  // fault.
  const Row rows[] = {
      {263, 7, 4, 460}, {7, 13, 8, 11}, {3, 6, 4, 5}, {-3, 6, 4, -5}, {3, -6, 4, -5}, {5, 13, 8, 8},
      {1 << 20, 1 << 20, 1 << 20, 1 << 20},  // the product does not fit 32 bits
      {1, 1, 0, -1},
  };
  for (const Row& r : rows) EXPECT_EQ(ui::MulDiv(r.a, r.b, r.c), r.expected) << r.a << " " << r.b << " " << r.c;
}

// With the desktop's font or a much larger one, no control covers another or
// leaves the dialog, though labels widen to show their text.
TEST(MainDialog, ControlsNeitherOverlapNorLeaveTheDialog) {
  // The application font is shared by the whole process, so it is kept here and put back at the
  // end; otherwise later tests would lay out their dialogs with the large one.
  const QFont original = QApplication::font();
  // 0 stands for leaving the desktop's font alone. The font is changed before the Bench is built
  // because the dialog's layout is computed from it.
  for (const int points : {0, 16}) {
    SCOPED_TRACE(points);
    if (points > 0) {
      QFont big = original;
      big.setPointSize(points);
      QApplication::setFont(big);
    }
    RecordingBus bus;
    Bench bench(bus);
    const QWidget& dlg = *bench.dlg;
    // Direct children only: a grandchild lies inside its parent and its geometry is relative to
    // that parent, so it would count as an overlap or be measured in the wrong coordinates.
    QList<QWidget*> controls = dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The options and the traces are hidden on a first run.
    controls.removeIf([](const QWidget* w) { return w->isHidden(); });
    // The dialog has 23 direct children, and the two hidden groups are gone from the list. The
    // count keeps the loops below from passing on an empty or shortened list.
    EXPECT_EQ(controls.size(), 21);
    for (const QWidget* a : controls) {
      EXPECT_TRUE(dlg.rect().contains(a->geometry())) << a->objectName().toStdString();
      for (const QWidget* b : controls) {
        // A control intersects itself, so that pair is skipped. Controls that merely touch pass,
        // since QRect::intersects needs at least one shared pixel.
        if (a == b) continue;
        EXPECT_FALSE(a->geometry().intersects(b->geometry()))
            << a->objectName().toStdString() << " covers " << b->objectName().toStdString();
      }
    }
  }
  QApplication::setFont(original);
}

TEST(MainDialog, StartsWithTheControlSetAndValues) {
  RecordingBus bus;
  Bench bench(bus);
  CQuorlinDlg& dlg = *bench.dlg;

  struct Expected {
    int id;
    const char* name;
    const char* className;
    const char* text;
    bool enabled;
  };
  const Expected controls[] = {
      {1, "IDOK", "QPushButton", "OK", true},
      {2, "IDCANCEL", "QPushButton", "Cancel", true},
      {1000, "IDC_GPIB_ADDR", "QLineEdit", "16", true},
      {-1, "IDC_STATIC_GPIB_ADDR", "QLabel", "GPIB ADDR", true},
      {1001, "IDC_GET_SETTINGS", "QPushButton", "GetSettings", true},
      {1002, "IDC_GENERIC_TEST", "QPushButton", "GenericTest", false},
      {1003, "IDC_INIT", "QPushButton", "INIT", true},
      {1004, "IDC_PRESET", "QPushButton", "PRESET", true},
      {1006, "IDC_GENERIC_TEST2", "QPushButton", "GenericTest2", false},
      {1007, "IDC_READ4_SPARAMS", "QPushButton", "Read4Sparams  (CH1) and write s2p file", true},
      {1008, "IDC_USER_INFO", "QLineEdit", "I'm lazy", true},
      {1009, "IDC_DISPLAY_SETTINGS", "QCheckBox", "Display settings", true},
      {1010, "IDC_USE_FORM5", "QCheckBox", "Use Form5 (Form4 used otherwise for older analyzers)", true},
      {1011, "IDC_STOP", "QPushButton", "Stop", false},
      {1012, "IDC_STATUS", "QLabel", "", true},
      {1014, "IDC_LIVE", "QPushButton", "Live", true},
      {1015, "IDC_LIVE_SPARAM", "QComboBox", "", true},
      {1016, "IDC_LIVE_RATE", "QLabel", "", true},
      {1013, "IDC_SHOW_TRACES", "QCheckBox", "Show traces", true},
      {1017, "IDC_MORE_OPTIONS", "QPushButton", "More options...", true},
      {1018, "IDC_BUS", "QPushButton", "Bus...", true},
      {1019, "IDC_OPTIONS", "quorlin::ui::COptionsGroup", "", true},
      {1020, "IDC_TRACES", "quorlin::ui::CTracesPanel", "", true},
  };
  const QList<QWidget*> children = dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // The equal counts make the table exhaustive: a control added to the dialog without a row here
  // fails, even though the loop below only looks for the names it knows.
  EXPECT_EQ(children.size(), static_cast<qsizetype>(std::size(controls)));
  for (const Expected& e : controls) {
    SCOPED_TRACE(e.name);
    // Found by object name rather than by id, so that the id can be checked as a separate fact.
    // The static label has the id -1, which is no useful key.
    auto* w = dlg.findChild<QWidget*>(QString::fromLatin1(e.name), Qt::FindDirectChildrenOnly);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->property(ui::kControlIdProperty).toInt(), e.id);
    EXPECT_STREQ(w->metaObject()->className(), e.className);
    EXPECT_EQ(w->isEnabled(), e.enabled);
    // The three casts cover buttons, check boxes, line edits and labels. The combo box and the two
    // panels match none of them, so the combo's choice is checked after the loop.
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* l = qobject_cast<QLineEdit*>(w)) text = l->text();
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    EXPECT_EQ(text.toStdString(), e.text);
    if (auto* c = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_FALSE(c->isChecked());
    }
    // A first run shows the dialog's own window: the bench tools stay closed.
    EXPECT_EQ(w->isHidden(), e.id == ui::IDC_OPTIONS || e.id == ui::IDC_TRACES);
  }
  EXPECT_EQ(qobject_cast<QComboBox*>(FindControl(dlg, ui::IDC_LIVE_SPARAM))->currentText(), QStringLiteral("S21"));

  EXPECT_EQ(dlg.gpibAddress, 16);
  EXPECT_EQ(dlg.userInfo, "I'm lazy");
  EXPECT_EQ(dlg.displaySettings, 0);
  EXPECT_EQ(dlg.useForm5, 0);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Quorlin"));
  EXPECT_TRUE(Button(dlg, ui::IDOK)->isDefault());
  EXPECT_FALSE(dlg.windowIcon().isNull());
  EXPECT_FALSE(ui::AppIcon().pixmap(32, 32).isNull()) << "the SVG icon does not render";
  dlg.show();
  EXPECT_EQ(dlg.focusWidget(), Button(dlg, ui::IDOK));
  // Equal minimum and maximum sizes are what makes the window fixed. Opening the traces lifts this
  // and closing them restores it, as the TracesPanel tests check.
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
  EXPECT_EQ(dlg.size(), dlg.minimumSize());
  // Dialog units follow the font: 320 x 200 units keep that ratio of 4-unit and 8-unit steps.
  const ui::BaseUnits units = ui::BaseUnitsOf(QFontMetrics(dlg.font()));
  // With base units of 7 by 13 pixels, for example, the width would be 320 * 7 / 4 = 560 and the
  // height 200 * 13 / 8 = 325.
  EXPECT_EQ(dlg.width(), ui::MulDiv(320, units.x, 4));
  EXPECT_EQ(dlg.height(), ui::MulDiv(200, units.y, 8));
  EXPECT_TRUE(bus.calls().empty()) << "start-up talks to nobody";
}

TEST(MainDialog, EnterPressesOkAndEscapeCancels) {
  struct Case {
    const char* name;
    const char* address;
    int key;
    bool closes;
    // Compared only for rows that close the dialog; the rows that stay open carry -1 as a filler.
    int result;
    int expectedAddress;
    std::string expectedInfo;
    std::vector<std::string> messages;
  };
  // Spaces around the number and a plus sign are accepted, while -4 parses but fails the range
  // check, hence its different message. 4294967312 is 2^32 + 16: cut to 32 bits it would become
  // 16, a valid address, so the row proves that overflow is refused and not wrapped. In the
  // refused rows userInfo keeps its old value too, because the fields move together or not at all.
  const Case cases[] = {
      {"enter moves the fields and closes", " 20 ", Qt::Key_Return, true, QDialog::Accepted, 20, "bench 3", {}},
      {"enter on the keypad too", "+4", Qt::Key_Enter, true, QDialog::Accepted, 4, "bench 3", {}},
      {"an address the bus does not have", "-4", Qt::Key_Return, false, -1, 16, "I'm lazy",
       {"Enter an integer between 0 and 30."}},
      {"a bad address keeps it open", "abc", Qt::Key_Return, false, -1, 16, "I'm lazy", {"Enter an integer."}},
      {"an address beyond 32 bits", "4294967312", Qt::Key_Return, false, -1, 16, "I'm lazy", {"Enter an integer."}},
      {"escape closes without moving", "20", Qt::Key_Escape, true, QDialog::Rejected, 16, "I'm lazy", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBus bus;
    Bench bench(bus);
    CQuorlinDlg& dlg = *bench.dlg;
    dlg.show();
    Edit(dlg, ui::IDC_GPIB_ADDR)->setText(QString::fromLatin1(c.address));
    Edit(dlg, ui::IDC_USER_INFO)->setText(QStringLiteral("bench 3"));
    // The key goes to the user info field, not to the OK button, so the row also covers the way
    // from a line edit to the dialog's default and cancel actions.
    QTest::keyClick(Edit(dlg, ui::IDC_USER_INFO), static_cast<Qt::Key>(c.key));
    EXPECT_EQ(!dlg.isVisible(), c.closes);
    if (c.closes) {
      EXPECT_EQ(dlg.result(), c.result);
    } else {
      // After a refusal the focus is on the field at fault, although the key was sent to another
      // one.
      EXPECT_EQ(dlg.focusWidget(), Edit(dlg, ui::IDC_GPIB_ADDR));
    }
    EXPECT_EQ(dlg.gpibAddress, c.expectedAddress);
    EXPECT_EQ(dlg.userInfo, c.expectedInfo);
    std::vector<std::string> messages;
    for (const auto& [kind, text] : bench.log.messages) messages.push_back(text);
    EXPECT_EQ(messages, c.messages);
  }
}

// What each command sends on a scripted analyzer at 16 (201 points, 300 kHz to 3 GHz).
TEST(MainDialog, CommandsSendTheirSequence) {
  const std::vector<std::string> kReadout{"IDN?;",  "POIN?;", "STAR?;", "STOP?;",     "POIN?;",     "SWET?;",
                                          "SPAN?;", "REFP?;", "REFV?;", "AVERFACT?;", "SMOOAPER?;"};
  // Takes the list by value, so kReadout itself stays unchanged for the next row. DEBU ON; comes
  // first because it is sent whenever a command opens the device, before the command's own
  // traffic.
  const auto withDebug = [](std::vector<std::string> tail) {
    tail.insert(tail.begin(), "DEBU ON;");
    return tail;
  };
  struct Case {
    const char* name;
    std::function<void(CQuorlinDlg&)> setup;
    std::function<void(CQuorlinDlg&)> run;
    std::vector<std::string> writes;
    int openedAt;  // the address ibdev saw; -1 when no device was opened
    // True when the very last bus call has to be ibloc, which returns the instrument to front
    // panel control. INIT and GenericTest2 leave it remote.
    bool endsLocal;
    std::vector<std::string> messages;
    std::function<void(const CQuorlinDlg&)> check;
  };
  // The inner lambda copies id, since it runs long after this call has returned. It goes through
  // click(), which does nothing on a disabled button; that is why the GenericTest2 row calls its
  // handler directly.
  const auto click = [](int id) {
    return [id](CQuorlinDlg& d) { qobject_cast<QAbstractButton*>(FindControl(d, id))->click(); };
  };
  const auto none = [](CQuorlinDlg&) {};
  // Each row is a setup step, the command under test and the complete list of strings written by
  // that command. PRESET is the one command here that does not open a device itself: it uses the
  // connection that INIT left, and without one it reports a message and sends nothing.
  const Case cases[] = {
      {"INIT opens the typed address", [](CQuorlinDlg& d) { Edit(d, ui::IDC_GPIB_ADDR)->setText("7"); },
       click(ui::IDC_INIT), {"DEBU ON;"}, 7, false, {}, nullptr},
      {"GetSettings reads the configuration and hands back", none, click(ui::IDC_GET_SETTINGS), withDebug(kReadout),
       16, true, {}, nullptr},
      {"GetSettings with a bad address uses the last one and moves nothing",
       [](CQuorlinDlg& d) {
         Edit(d, ui::IDC_GPIB_ADDR)->setText("abc");
         Edit(d, ui::IDC_USER_INFO)->setText("changed");
         Check(d, ui::IDC_DISPLAY_SETTINGS)->setChecked(true);
       },
       click(ui::IDC_GET_SETTINGS), withDebug(kReadout), 16, true, {"Enter an integer."},
       [](const CQuorlinDlg& d) {
         EXPECT_EQ(d.userInfo, "I'm lazy");
         EXPECT_EQ(d.displaySettings, 0);
         EXPECT_EQ(d.focusWidget(), Edit(d, ui::IDC_GPIB_ADDR));
       }},
      {"PRESET moves no fields and opens nothing", [](CQuorlinDlg& d) { Edit(d, ui::IDC_GPIB_ADDR)->setText("abc"); },
       click(ui::IDC_PRESET), {}, -1, false, {"no analyzer connection: press INIT first"}, nullptr},
      {"PRESET on the connection INIT opened", [](CQuorlinDlg& d) { Button(d, ui::IDC_INIT)->click(); },
       click(ui::IDC_PRESET), {"PRES;"}, -1, false, {}, nullptr},
      // The next command takes the choice with it (see GetSettingsShowsTheReportOnlyWhenAsked).
      {"Display settings only sets the flag", none, click(ui::IDC_DISPLAY_SETTINGS), {}, -1, false, {},
       [](const CQuorlinDlg& d) { EXPECT_EQ(d.displaySettings, 1); }},
      {"GenericTest2 switches averaging and smoothing on and stays remote", none,
       [](CQuorlinDlg& d) { d.OnGenericTest2(); },
       {"DEBU ON;", "AVERFACT 5.000000E+000 ;", "AVERON;", "SMOOAPER 1.000000E+000 ;", "SMOOON;"}, 16, false, {},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBus bus;
    AnswerTypicalConfig(bus);
    Bench bench(bus);
    CQuorlinDlg& dlg = *bench.dlg;
    dlg.show();
    c.setup(dlg);
    // The setup may have started a job of its own, as the PRESET row does by clicking INIT. It has
    // to finish before the calls are cleared, or its ibdev and DEBU ON; would be counted as the
    // command's.
    dlg.WaitForJob();
    bus.ClearCalls();
    c.run(dlg);
    dlg.WaitForJob();
    EXPECT_EQ(bus.Written(), c.writes);
    // The second argument of ibdev is the primary address. The last such call wins, and -1 remains
    // when no device was opened.
    int opened = -1;
    for (const RecordingBus::Call& call : bus.calls())
      if (call.name == "ibdev") opened = static_cast<int>(call.args.at(1));
    EXPECT_EQ(opened, c.openedAt);
    // The emptiness test has to come first, because back() on an empty vector is undefined and
    // some rows make no bus calls.
    EXPECT_EQ(!bus.calls().empty() && bus.calls().back().name == "ibloc", c.endsLocal);
    std::vector<std::string> messages;
    for (const auto& [kind, text] : bench.log.messages) messages.push_back(text);
    EXPECT_EQ(messages, c.messages);
    if (c.check) c.check(dlg);
  }
}

// The options reach the driver before the measurement: FORM5 transfers and the report.
TEST(Read4Sparams, OptionsReachTheDriver) {
  ScratchDir dir;
  RecordingBus bus;
  AnswerTypicalConfig(bus);
  // The block is "#A", a two-byte length with the low byte first, then the data: 48 06 reads as
  // 0x0648 = 1608, which is 201 points of 8 bytes. Changing the number of points means changing
  // these length bytes as well. The explicit size 4 gives the header's length without relying on a
  // terminator.
  bus.Answer("OUTPDATA;", std::string("#A\x48\x06", 4) + std::string(201 * 8, '\0'));
  Bench bench(bus);
  // The chooser takes the place of the save dialog, so no modal window opens and no ModalScript is
  // needed.
  bench.dlg->SetSavePathChooser([&](const QString&) { return QString::fromStdString(dir / "f5.s2p"); });
  Check(*bench.dlg, ui::IDC_USE_FORM5)->setChecked(true);
  Check(*bench.dlg, ui::IDC_DISPLAY_SETTINGS)->setChecked(true);
  bench.dlg->OnRead4Sparams();
  bench.dlg->WaitForJob();
  EXPECT_TRUE(bench.log.Failures().empty()) << bench.log.Failures().front();
  EXPECT_EQ(bench.log.Reports().size(), 1u);
  const std::vector<std::string> written = bus.Written();
  // One transfer format command for each of the four S-parameters; a single form4; would mean that
  // the check box reached the driver too late.
  EXPECT_EQ(std::count(written.begin(), written.end(), "form5;"), 4);
  EXPECT_EQ(std::count(written.begin(), written.end(), "form4;"), 0);
  EXPECT_EQ(bus.calls().back().name, "ibloc");
  // Seven header lines, then one line for each of the 201 points.
  EXPECT_EQ(SplitLines(ReadWholeFile(dir / "f5.s2p"), "\r\n").size(), 7u + 201u);
}

TEST(MainDialog, GetSettingsShowsTheReportOnlyWhenAsked) {
  for (const bool display : {false, true}) {
    SCOPED_TRACE(display ? "ticked" : "clear");
    std::unique_ptr<gpib::Bus> bus = SimBus();
    Bench bench(*bus);
    Check(*bench.dlg, ui::IDC_DISPLAY_SETTINGS)->setChecked(display);
    bench.dlg->OnGetSettings();
    bench.dlg->WaitForJob();
    EXPECT_TRUE(bench.log.Failures().empty());
    const std::vector<std::string> reports = bench.log.Reports();
    // An assertion and not an expectation, because reports[0] is read next and does not exist if
    // the count is wrong.
    ASSERT_EQ(reports.size(), display ? 1u : 0u);
    if (display) {
      // rfind with position 0 can only match at the start, so this is a prefix test that does not
      // search the rest of the text.
      EXPECT_EQ(reports[0].rfind("IDN string = ", 0), 0u) << reports[0];
      EXPECT_NE(reports[0].find("\npoints = 201\n"), std::string::npos) << reports[0];
    }
  }
}

// Holds copies of what a message box showed, since the box is gone by the time the test compares.
// AnswerMessageBox fills it by position, so the order of the members here and of the values there
// have to change together.
struct SeenBox {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title, text;
  QMessageBox::StandardButtons buttons;
  Qt::TextFormat format = Qt::AutoText;
  QString informativeText;
};

// The returned handler keeps a reference to seen, which therefore has to live until the script has
// run. The answer has to be one of the buttons the box offers, as button() gives null for one it
// lacks.
auto AnswerMessageBox(SeenBox& seen, QMessageBox::StandardButton answer = QMessageBox::Ok) {
  return [&seen, answer](QMessageBox* box) {
    // Everything is read before the click below, which closes the box.
    seen = {box->icon(), box->windowTitle(), box->text(), box->standardButtons(), box->textFormat(),
            box->informativeText()};
    box->button(answer)->click();
  };
}

TEST(MainDialog, MessagesAppearAsWarningBoxesWithOk) {
  std::unique_ptr<gpib::Bus> bus = SimBus();
  Bench bench(*bus, /*collectMessages=*/false);
  bench.dlg->show();
  Check(*bench.dlg, ui::IDC_DISPLAY_SETTINGS)->setChecked(true);
  SeenBox seen;
  ModalScript script;
  // Set up before the command starts, because the box opens while the test is still waiting for
  // the job and nobody else would press OK.
  script.Then<QMessageBox>(AnswerMessageBox(seen));
  bench.dlg->OnGetSettings();
  bench.dlg->WaitForJob();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.title, QStringLiteral("Quorlin"));
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_TRUE(seen.text.startsWith(QStringLiteral("IDN string = "))) << seen.text.toStdString();
  // The analyzer's text is never taken for markup.
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.informativeText, QString());
}

// The cause the command line prints under a failure shows below the
// unchanged message, in the same box.
TEST(MainDialog, AFailureBoxShowsItsCauseBelowTheMessage) {
  const quorlin::test::ScratchDir scratch;
  // A name inside a fresh scratch directory cannot exist, so the load fails the same way on a
  // machine that has a GPIB library installed. The expected cause is the dynamic loader's own text
  // after this path.
  const std::string missing = scratch / "libgpib.so.0";
  const struct {
    std::string bus;
    QString text, cause;
  } rows[] = {
      {"sim:nolistener", QStringLiteral("GPIBERROR_debu_on"), QStringLiteral("nothing listens at address 16")},
      {"ni488:" + missing, QStringLiteral("GPIBERROR_initialize (getting device handle)"),
       QString::fromStdString(missing + ": cannot open shared object file: No such file or directory")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bus);
    // Making the bus succeeds in both rows, even with a library path that does not exist. The
    // failure only comes out when INIT uses the bus: in opening the device for the missing
    // library, and in the first write for the absent listener.
    Result<std::unique_ptr<gpib::Bus>> made = MakeBus(row.bus);
    ASSERT_TRUE(made) << Why(made);
    const std::unique_ptr<gpib::Bus> bus = std::move(*made);
    Bench bench(*bus, /*collectMessages=*/false);
    bench.dlg->show();
    SeenBox seen;
    ModalScript script;
    script.Then<QMessageBox>(AnswerMessageBox(seen));
    bench.dlg->OnInit();
    bench.dlg->WaitForJob();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
    EXPECT_EQ(seen.text, row.text);
    EXPECT_EQ(seen.informativeText, row.cause);
  }
}

TEST(Read4Sparams, CancelledSaveDialogSendsNothing) {
  RecordingBus bus;
  AnswerTypicalConfig(bus);
  Bench bench(bus);
  bench.dlg->show();
  // Filled while the file dialog is open and compared afterwards, when the dialog may no longer
  // exist.
  struct {
    bool seen = false;
    QWidget* parent = nullptr;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString suffix, name;
    QStringList filters;
    bool confirms = false;
  } dialog;
  ModalScript script;
  script.Then<QFileDialog>([&](QFileDialog* fd) {
    // fileNameEdit is the object name inside Qt's own file dialog. A native platform dialog has no
    // such child, so the pointer is checked before use and the name check below would then fail
    // rather than crash.
    auto* nameEdit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    dialog = {true,
              fd->parentWidget(),
              fd->acceptMode(),
              fd->defaultSuffix(),
              nameEdit ? nameEdit->text() : QString(),
              fd->nameFilters(),
              !fd->testOption(QFileDialog::DontConfirmOverwrite)};
    fd->reject();
  });
  bench.dlg->OnRead4Sparams();
  bench.dlg->WaitForJob();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(dialog.parent, bench.dlg.get());
  EXPECT_EQ(dialog.mode, QFileDialog::AcceptSave);
  EXPECT_EQ(dialog.suffix, QStringLiteral("s2p"));
  EXPECT_EQ(dialog.filters, QStringList{QStringLiteral("S2P (s-parameter) (*.s2p)")});
  EXPECT_TRUE(dialog.confirms);
  // The proposed name carries a stamp of eight digits, an underscore and six digits, for example
  // QVX_S2P_12345678_123456.s2p. The anchors rule out a second suffix.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^QVX_S2P_\\d{8}_\\d{6}\\.s2p$")).match(dialog.name).hasMatch())
      << dialog.name.toStdString();
  // Cancelling is reported as a failure to open a file, with tabs between the words. The path is
  // asked for before the device is opened, so the bus has seen no calls at all.
  EXPECT_EQ(bench.log.Failures(), std::vector<std::string>{"\tProblem\topening\tfile"});
  EXPECT_TRUE(bus.calls().empty());
}

TEST(Read4Sparams, TypedNameGetsTheSuffixAndItsOverwriteQuestion) {
  ScratchDir dir;
  const std::string target = dir / "measure.s2p";
  // The file has to exist under its full name beforehand: the overwrite question only appears if
  // the suffix is added to the typed name before the check for an existing file.
  WriteWholeFileForTest(target, "old\r\n");
  std::unique_ptr<gpib::Bus> bus = SimBus();
  Bench bench(*bus);
  bench.dlg->show();
  SeenBox question;
  ModalScript script;
  // The order matters: the overwrite question opens from within the file dialog's accept, so the
  // second answer is needed while the first handler is still running.
  script
      .Then<QFileDialog>([&](QFileDialog* fd) {
        // The typed name is relative, so the dialog has to be in the scratch directory for it to
        // mean the target file.
        fd->setDirectory(QString::fromStdString(dir.path()));
        // Typed as a user would, without the extension.
        auto* nameEdit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (nameEdit) nameEdit->setText(QStringLiteral("measure"));
        // QFileDialog makes accept() protected, while in QDialog it is public. The call is
        // virtual, so the cast only gets past the access rule and the file dialog's own version,
        // with its suffix and overwrite handling, still runs.
        static_cast<QDialog*>(fd)->accept();  // as the Save button does
      })
      .Then<QMessageBox>(AnswerMessageBox(question, QMessageBox::Yes));
  bench.dlg->OnRead4Sparams();
  bench.dlg->WaitForJob();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
  EXPECT_TRUE(question.text.contains(QStringLiteral("measure.s2p"))) << question.text.toStdString();
  EXPECT_TRUE(bench.log.messages.empty()) << bench.log.messages.front().second;

  const std::vector<std::string> lines = SplitLines(ReadWholeFile(target), "\r\n");
  ASSERT_EQ(lines.size(), 7u + 201u);
  EXPECT_EQ(lines[0], "!");
  EXPECT_EQ(lines[2], "!User Info: I'm lazy ");
  EXPECT_EQ(lines[6], "# GHz s ma r 50");
  // A data line is the frequency in GHz with ten decimals, then eight values with six decimals,
  // each followed by a tab, the last one included. Eight values are a magnitude and an angle for
  // each of the four S-parameters.
  const QRegularExpression data(QStringLiteral("^\\d+\\.\\d{10}\\t(-?\\d+\\.\\d{6}\\t){8}$"));
  for (std::size_t i = 7; i < lines.size(); ++i)
    ASSERT_TRUE(data.match(QString::fromStdString(lines[i])).hasMatch()) << i << ": " << lines[i];
  // The ends of the sweep in GHz: 300 kHz is 0.0003 and 3 GHz is 3. Index 7 is the first line
  // after the header.
  EXPECT_EQ(lines[7].rfind("0.0003000000\t", 0), 0u);
  EXPECT_EQ(lines.back().rfind("3.0000000000\t", 0), 0u);
}

// A file that cannot be written is refused before the first bus call, so no sweep is wasted.
TEST(Read4Sparams, UnwritablePathIsRefusedBeforeAnyBusTraffic) {
  ScratchDir dir;
  RecordingBus bus;
  AnswerTypicalConfig(bus);
  Bench bench(bus);
  // The directory "missing" is not created, so opening a file in it fails regardless of the user's
  // permissions.
  const std::string path = dir / "missing/x.s2p";
  bench.dlg->SetSavePathChooser([&](const QString&) { return QString::fromStdString(path); });
  bench.dlg->OnRead4Sparams();
  bench.dlg->WaitForJob();
  EXPECT_EQ(bench.log.Failures(),
            std::vector<std::string>{"error opening file: " + path + ": No such file or directory"});
  EXPECT_TRUE(bus.calls().empty());
}

TEST(Read4Sparams, NoAnalyzerAtTheAddressWritesNoFile) {
  ScratchDir dir;
  const std::string target = dir / "earlier.s2p";
  WriteWholeFileForTest(target, "earlier run\r\n");
  std::unique_ptr<gpib::Bus> bus = SimBus();
  Bench bench(*bus);
  bench.dlg->SetSavePathChooser([&](const QString&) { return QString::fromStdString(target); });
  // The simulated analyzer is at address 16, so nothing listens at 5 and the very first write
  // fails.
  Edit(*bench.dlg, ui::IDC_GPIB_ADDR)->setText(QStringLiteral("5"));
  bench.dlg->OnRead4Sparams();
  bench.dlg->WaitForJob();
  // The open failed: nothing after it is tried.
  EXPECT_EQ(bench.log.Failures(),
            (std::vector<std::string>{"GPIBERROR_debu_on", "measurement failed: no file written"}));
  EXPECT_EQ(ReadWholeFile(target), "earlier run\r\n");
  // A count of one means the earlier file alone, so a partial or temporary file left by the failed
  // run would show up here.
  EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).size(), 1) << "no file left beside it";
}

TEST(TracesPanel, DrawsOnlyTheLastSuccessfulMeasurement) {
  ScratchDir dir;
  std::unique_ptr<gpib::Bus> bus = SimBus();
  Bench bench(*bus);
  CQuorlinDlg& dlg = *bench.dlg;
  ui::CTracesPanel* panel = dlg.tracesPanel();
  // Before any measurement the panel opens empty, and says how to fill it.
  dlg.ShowTraces();
  EXPECT_TRUE(dlg.tracesShown());
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(Check(dlg, ui::IDC_SHOW_TRACES)->isChecked());
  EXPECT_FALSE(panel->hasData());
  EXPECT_EQ(panel->readout(), QStringLiteral("no measurement yet: read the four S-parameters, or start Live"));
  EXPECT_TRUE(bench.log.messages.empty());
  EXPECT_GT(dlg.maximumHeight(), dlg.minimumHeight()) << "with the traces the window can grow";

  bench.dlg->SetSavePathChooser([&](const QString&) { return QString::fromStdString(dir / "good.s2p"); });
  bench.dlg->OnRead4Sparams();
  bench.dlg->WaitForJob();
  EXPECT_EQ(panel->caption().title, "good.s2p");
  EXPECT_EQ(panel->caption().comment, "User Info: I'm lazy");
  ASSERT_EQ(panel->network().frequencies.size(), 201u);
  // Copied by value, not referenced, because the later runs have to be compared with this first
  // measurement. Index 100 is the middle of the 201 points.
  const Complex goodS21 = panel->network().sparams[1][100];
  EXPECT_EQ(goodS21, bench.dlg->analyzer.sparams[1][100]);

  // A failed read leaves the driver with a mix of traces: the panel keeps the good one.
  bench.log.Clear();
  // The cast to a reference throws if the bus is not the simulator. The fault makes the read fail
  // only after S11 has come in, so the driver ends up with new and old traces side by side.
  dynamic_cast<sim::SimBus&>(*bus).analyzer().InjectFault({"OUTPDATA", sim::FaultKind::kTimeout, "", 2, -1});
  bench.dlg->SetSavePathChooser([&](const QString&) { return QString::fromStdString(dir / "bad.s2p"); });
  bench.dlg->OnRead4Sparams();
  bench.dlg->WaitForJob();
  EXPECT_EQ(bench.log.Failures().back(), "measurement failed: no file written");
  // The driver's S11 has moved on while the panel's has not, which shows that the panel holds its
  // own copy and not a view of the analyzer's arrays.
  EXPECT_NE(bench.dlg->analyzer.sparams[0][100], panel->network().sparams[0][100]);  // S11 was read again
  EXPECT_EQ(panel->caption().title, "good.s2p");
  EXPECT_EQ(panel->network().sparams[1][100], goodS21);

  // A measurement that could not be filed is not shown either.
  dynamic_cast<sim::SimBus&>(*bus).analyzer().ClearFaults();
  // On Linux /dev/full can be opened, but writing to it fails for lack of space. The check of the
  // path before the sweep therefore passes, the measurement completes and only the filing fails.
  bench.dlg->SetSavePathChooser([&](const QString&) { return QStringLiteral("/dev/full"); });
  bench.dlg->OnRead4Sparams();
  bench.dlg->WaitForJob();
  EXPECT_EQ(bench.log.Failures().back(), "error writing file: No space left on device");
  EXPECT_EQ(panel->caption().title, "good.s2p");

  // A new filed measurement reaches the panel by itself.
  bench.dlg->SetSavePathChooser([&](const QString&) { return QString::fromStdString(dir / "next.s2p"); });
  bench.dlg->OnRead4Sparams();
  bench.dlg->WaitForJob();
  EXPECT_EQ(panel->caption().title, "next.s2p");
  EXPECT_EQ(panel->network().sparams[1][100], bench.dlg->analyzer.sparams[1][100]);

  const Result<void> saved = panel->SavePicture(QString::fromStdString(dir / "traces.png"));
  EXPECT_TRUE(saved) << (saved ? "" : saved.failure().text);
  // The picture has a fixed size, whatever the panel's own size is. A file that QImage cannot read
  // would give an empty size, so this also checks that a valid image was written.
  EXPECT_EQ(QImage(QString::fromStdString(dir / "traces.png")).size(), QSize(1000, 750));
}

// Delivers the move straight to the widget without touching the real pointer. sendEvent returns
// only after the widget has handled it, so the readout can be checked on the next line.
void MoveMouse(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

// The marker follows the mouse: over a panel against frequency it reads the
// sample under it, on the Smith chart the sample drawn nearest; its readout
// is the values the measurement holds there. Escape closes the panel.
TEST(TracesPanel, TheMarkerReadsTheSampleUnderTheMouse) {
  ScratchDir dir;
  std::unique_ptr<gpib::Bus> bus = SimBus();
  Bench bench(*bus);
  CQuorlinDlg& dlg = *bench.dlg;
  dlg.SetSavePathChooser([&](const QString&) { return QString::fromStdString(dir / "amp.s2p"); });
  dlg.show();
  dlg.OnRead4Sparams();
  dlg.WaitForJob();
  ui::CTracesPanel* panel = dlg.tracesPanel();
  dlg.ShowTraces();
  // The layout below is computed from the size of the view, which is only settled once the window
  // is on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QWidget* view = panel->view();
  const TwoPort& data = panel->network();
  ASSERT_EQ(data.frequencies.size(), 201u);
  EXPECT_EQ(panel->readout(), QStringLiteral("move the mouse over the traces for a marker"));

  // Computed with the same data, caption and size as the panel's own drawing, so that positions
  // worked out here are the places where the panel draws.
  const plot::PlotLayout layout = plot::LayoutPlot(data, panel->caption(), view->size());
  const QRect area = layout.transmission.area;
  const double lo = data.frequencies.front();
  const double hi = data.frequencies.back();
  // The sample nearest 1 GHz on the simulator's grid (300 kHz to 3 GHz, 201 points).
  std::size_t index = 0;
  // The points are 14.9985 MHz apart, so sample 67 at 1005.1995 MHz wins over sample 66 at 990.201
  // MHz.
  for (std::size_t i = 0; i < data.frequencies.size(); ++i)
    if (std::fabs(data.frequencies[i] - 1e9) < std::fabs(data.frequencies[index] - 1e9)) index = i;
  // The axis is linear in frequency. Sample 67 lies 67 / 200 = 0.335 of the way across, which on
  // an area 400 pixels wide is 134 pixels from its left edge.
  const int x = static_cast<int>(std::lround(area.left() + (data.frequencies[index] - lo) / (hi - lo) * area.width()));
  MoveMouse(view, QPoint(x, area.center().y()));
  const std::string expected = plot::FormatMarkerReading(*plot::ReadMarker(data, data.frequencies[index]));
  EXPECT_EQ(panel->readout().toStdString(), expected);
  EXPECT_TRUE(panel->readout().startsWith(QString::fromStdString(plot::FormatFrequency(data.frequencies[index]) + ": S11 ")));
  // The simulated amplifier: about 20 dB at its centre.
  const plot::MarkerReading reading = *plot::ReadMarker(data, data.frequencies[index]);
  EXPECT_NEAR(reading.traces[kS21].db, 20, 1.5);
  EXPECT_EQ(reading.traces[kS21].value, dlg.analyzer.sparams[kS21][index]);
  // Impedance and VSWR are optional in a reading; S11 is a reflection and has to have both.
  ASSERT_TRUE(reading.traces[kS11].impedance && reading.traces[kS11].vswr);
  EXPECT_NE(panel->readout().indexOf(QStringLiteral("VSWR")), -1);

  // On the Smith chart: S22's sample 150 where it is drawn.
  const QPointF at = [&] {
    const QRectF chart(layout.smith.area);
    const Complex g = data.sparams[kS22][150];
    // The chart's centre is a reflection of zero and half its width is a magnitude of one. The
    // imaginary part is subtracted because y grows downwards on the screen: on a chart 200 pixels
    // wide, 0.5 + 0.5j is drawn 50 pixels to the right and 50 up.
    return QPointF(chart.center().x() + g.real * chart.width() / 2, chart.center().y() - g.imag * chart.width() / 2);
  }();
  MoveMouse(view, at.toPoint());
  // The mouse sits on whole pixels, and the rounding may bring another sample nearer than 150. The
  // expected sample is therefore looked up from the same rounded point, and the check below allows
  // three grid steps, about 45 MHz.
  const std::optional<double> nearest = plot::FrequencyAt(data, layout, QPointF(at.toPoint()));
  ASSERT_TRUE(nearest);
  EXPECT_EQ(panel->readout().toStdString(), plot::FormatMarkerReading(*plot::ReadMarker(data, *nearest)));
  EXPECT_NEAR(*nearest, data.frequencies[150], 3 * (hi - lo) / 200) << "a neighbour at most, a pixel apart";

  // One memory: stored, drawn, cleared.
  auto* store = panel->findChild<QPushButton*>(QStringLiteral("IDC_STORE_MEMORY"));
  auto* clear = panel->findChild<QPushButton*>(QStringLiteral("IDC_CLEAR_MEMORY"));
  // Clear is only available while a memory is stored, so it is checked before storing, after
  // storing and by its effect.
  EXPECT_FALSE(clear->isEnabled());
  store->click();
  ASSERT_TRUE(panel->memory());
  EXPECT_EQ(panel->memory()->sparams[kS21], data.sparams[kS21]);
  EXPECT_TRUE(clear->isEnabled());
  clear->click();
  EXPECT_FALSE(panel->memory());

  // Escape in the panel closes it, not the window.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_FALSE(dlg.tracesShown());
  EXPECT_TRUE(panel->isHidden());
  EXPECT_FALSE(Check(dlg, ui::IDC_SHOW_TRACES)->isChecked());
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "the window is its own size again";
}

// A 401-point FORM4 array, zero but for point peakAt.
std::string Form4Array(int points, int peakAt, double peak) {
  std::string out;
  for (int i = 0; i < points; ++i) {
    // A line is 24 + 1 + 24 + 1 = 50 characters, and one more byte holds the terminator that
    // snprintf writes. Only the 50 are appended, so 401 points make 20050 bytes. The text of peak
    // has to fit in 24 characters, or the line would be cut off.
    char line[51];
    std::snprintf(line, sizeof line, "%24s,%24s\n", i == peakAt ? std::to_string(peak).c_str() : "0.000000",
                  "0.000000");
    out.append(line, 50);
  }
  return out;
}

TEST(GenericTest, ReportsTheTenPeaksOnTheRefilledGrid) {
  struct Case {
    const char* name;
    bool answerData;
    std::string line;  // every one of the ten lines after "[k] "
  };
  // A real part of 2 with no imaginary part is 20 * log10(2) = 6.0206 dB. The second row scripts
  // no data, so the reads fail, yet it still expects ten lines.
  const Case cases[] = {
      // Point 400 is the stop frequency only when the grid was refilled for 401 points.
      {"peak at the last point", true, "max 6.020600 dB @ 3000.000000 MHz"},
      {"no data read: no peak to report", false, "read failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBus bus;
    AnswerTypicalConfig(bus);
    // The analyzer takes the 401 points it is sent, read back.
    bus.Answer("POIN?;", "+4.01000000000000E+002\n");
    if (c.answerData) bus.Answer("OUTPDATA;", Form4Array(401, 400, 2.0));
    Bench bench(bus);
    bench.dlg->OnGenericTest();
    bench.dlg->WaitForJob();

    const std::vector<std::string> reports = bench.log.Reports();
    // The ten sweeps make one report of ten lines, not ten messages, and failed reads are lines in
    // it as well.
    ASSERT_EQ(reports.size(), 1u);
    const std::vector<std::string> lines = SplitLines(reports[0]);
    ASSERT_EQ(lines.size(), 10u) << reports[0];
    for (int k = 0; k < 10; ++k) EXPECT_EQ(lines[k], "[" + std::to_string(k) + "] " + c.line);
    EXPECT_EQ(reports[0].back(), '\n');

    std::vector<std::string> expected{"DEBU ON;", "IDN?;",  "POIN?;", "STAR?;",     "STOP?;",
                                      "POIN?;",   "SWET?;", "SPAN?;", "REFP?;",     "REFV?;",
                                      "AVERFACT?;", "SMOOAPER?;", "CHAN1;", "S21;", "POIN 4.010000E+002 ;",
                                      "POIN?;", "REFP 7.500000E+000 ;", "REFV 0.000000E+000 ;", "form4;", "SWET?;", "AVERO?;"};
    // The same list is expected with and without data: a failed read does not cut the run short,
    // and CONT; still follows it, so the analyzer is sweeping again after each round.
    for (int k = 0; k < 10; ++k) expected.insert(expected.end(), {"SING;", "wait;", "OUTPDATA;", "CONT;"});
    EXPECT_EQ(bus.Written(), expected);
    EXPECT_EQ(bus.calls().back().name, "ibloc");
  }
}

TEST(GenericTest, FindsTheModelsPassBandOnTheSimulator) {
  std::unique_ptr<gpib::Bus> bus = SimBus();
  Bench bench(*bus);
  bench.dlg->OnGenericTest();
  bench.dlg->WaitForJob();
  EXPECT_TRUE(bench.log.Failures().empty()) << bench.log.Failures().front();
  const std::vector<std::string> reports = bench.log.Reports();
  ASSERT_EQ(reports.size(), 1u);
  const std::vector<std::string> lines = SplitLines(reports[0]);
  ASSERT_EQ(lines.size(), 10u);
  // One digit is enough for the index, as the lines run from 0 to 9.
  const QRegularExpression form(QStringLiteral("^\\[(\\d)\\] max (-?\\d+\\.\\d{6}) dB @ (\\d+\\.\\d{6}) MHz$"));
  for (int k = 0; k < 10; ++k) {
    const QRegularExpressionMatch m = form.match(QString::fromStdString(lines[k]));
    ASSERT_TRUE(m.hasMatch()) << lines[k];
    EXPECT_EQ(m.captured(1).toInt(), k);
    EXPECT_NEAR(m.captured(2).toDouble(), 20.0, 0.5) << lines[k];
    // The nearest samples lie at 997.70 and 1005.20 MHz and are both within the 8 MHz allowed. The
    // next ones out, at 990.20 and 1012.70 MHz, are not, so the peak may be off by noise but not
    // by a further grid step.
    EXPECT_NEAR(m.captured(3).toDouble(), 1000.0, 8.0) << lines[k];  // 401 points: 7.5 MHz apart
  }
}

TEST(AboutBox, ReachedByF1AndTheContextMenu) {
  RecordingBus bus;
  Bench bench(bus);
  CQuorlinDlg& dlg = *bench.dlg;
  dlg.show();
  dlg.activateWindow();
  // Key presses and focus depend on the active window, and activation is asynchronous, so the test
  // waits for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));

  QStringList menuItems;
  struct {
    QString title, version, notice;
    bool icon = false, okDefault = false;
  } about;
  ModalScript script;
  // The answers are taken in the order of the actions below: the right click opens the menu, and
  // F1 opens the About box. Closing the menu in its handler lets the test go on to the key press.
  script
      .Then<QMenu>([&](QMenu* menu) {
        for (QAction* a : menu->actions()) menuItems << (a->isSeparator() ? QStringLiteral("-") : a->text());
        menu->close();
      })
      .Then<CAboutDlg>([&](CAboutDlg* box) {
        // Gives an empty text for a missing label, so that a renamed control fails a comparison
        // below instead of crashing inside the handler.
        const auto text = [box](const char* name) {
          auto* l = box->findChild<QLabel*>(QString::fromLatin1(name));
          return l ? l->text() : QString();
        };
        auto* icon = box->findChild<QLabel*>(QStringLiteral("IDC_ABOUT_ICON"));
        about = {box->windowTitle(), text("IDC_ABOUT_VERSION"), text("IDC_ABOUT_NOTICE"),
                 icon && !icon->pixmap().isNull(), Button(*box, ui::IDOK)->isDefault()};
        // Return works here only because OK is the default button, so the box also closes by the
        // keyboard path.
        QTest::keyClick(box, Qt::Key_Return);
      });
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), dlg.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&dlg, &rightClick);
  QTest::keyClick(&dlg, Qt::Key_F1);

  EXPECT_TRUE(script.done()) << script.handled();
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
  EXPECT_EQ(menuItems, (QStringList{QStringLiteral("&Close"), QStringLiteral("-"), QStringLiteral("&About Quorlin..."),
                                    QStringLiteral("Show &traces..."), QStringLiteral("&Bus..."), QStringLiteral("-"),
                                    QStringLiteral("Save state and calibration..."),
                                    QStringLiteral("Restore state and calibration...")}));
  EXPECT_EQ(about.title, QStringLiteral("About Quorlin"));
  EXPECT_EQ(about.version, QStringLiteral("Quorlin Version 1.0"));
  EXPECT_FALSE(about.notice.isEmpty());
  EXPECT_TRUE(about.icon);
  EXPECT_TRUE(about.okDefault);
  EXPECT_TRUE(bus.calls().empty());
}

// The chooser lists what it finds (no simulator faults among them), and
// tests the bus string in its field at the dialog's address on a bus of its own.
TEST(BusChooser, ListsWhatItFindsAndTestsABus) {
  RecordingBus bus;
  Bench bench(bus);
  FakeDevices devices;
  // The fake roots replace the places that are scanned for devices, so adapters plugged into the
  // test machine do not change the list.
  ui::CBusDialog chooser(bench.dlg.get(), "sim", 16, nullptr, nullptr, devices.roots());
  auto* list = chooser.findChild<QListWidget*>(QStringLiteral("IDC_BUS_LIST"));
  QStringList listed;
  for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
  // The simulator, the GPIB library entry and one USB serial adapter. It is an assertion because
  // the rows are read by index below.
  ASSERT_EQ(listed.size(), 3) << "ttyS0 is no USB adapter";
  EXPECT_EQ(listed[0], QStringLiteral("sim  \u2014  the built-in simulated analyzer at address 16"));
  EXPECT_TRUE(listed[1].startsWith(QStringLiteral("ni488  \u2014  "))) << listed[1].toStdString();
  // Either wording is accepted, since it depends on whether the machine running the test has a
  // GPIB library.
  EXPECT_TRUE(listed[1].contains(QStringLiteral("GPIB library")) || listed[1].contains(QStringLiteral("no GPIB library found")));
  EXPECT_EQ(listed[2].toStdString(), "prologix:" + devices.dir / "dev/ttyUSB0" + "  \u2014  FT232R USB UART (FTDI)");
  // Options in a bus string are written as name=value, as in sim:seed=4, so an equals sign would
  // give away an entry with options.
  for (const QString& item : listed) EXPECT_FALSE(item.contains(QLatin1Char('='))) << "no simulator options";
  const QString usage = chooser.findChild<QLabel*>(QStringLiteral("IDC_BUS_USAGE"))->text();
  for (const BusScheme& scheme : BusSchemes()) {
    // The simulator's own usage names its options, which the chooser leaves out. It is checked
    // separately below, where it has to stand alone on its line.
    if (scheme.name == "sim") continue;
    EXPECT_TRUE(usage.contains(QString::fromUtf8(scheme.usage.data(), static_cast<qsizetype>(scheme.usage.size()))))
        << scheme.name;
  }
  EXPECT_TRUE(usage.contains(QStringLiteral("\n  sim\n")));
  EXPECT_FALSE(usage.contains(QStringLiteral("timeout"))) << "the simulator's faults are not offered";

  auto* text = chooser.findChild<QLineEdit*>(QStringLiteral("IDC_BUS_TEXT"));
  EXPECT_EQ(text->text(), QStringLiteral("sim"));
  // Picking the serial port puts its bus string in the field.
  list->setCurrentRow(2);
  EXPECT_EQ(text->text().toStdString(), "prologix:" + devices.dir / "dev/ttyUSB0");
  // A host that would break the bus string is refused before anything is asked.
  chooser.findChild<QLineEdit*>(QStringLiteral("IDC_BUS_HOST"))->setText(QStringLiteral("gw,device=x"));
  chooser.LookUpGateway();
  // The answer arrives through the event loop, so the test keeps that running until the chooser is
  // idle; reading the result straight away could find the previous one.
  ASSERT_TRUE(SpinUntil([&] { return !chooser.working(); }));
  EXPECT_TRUE(chooser.testResult().startsWith(QStringLiteral("\"gw,device=x\" is no host name or address")))
      << chooser.testResult().toStdString();
  // Test: init and the identification.
  text->setText(QStringLiteral(" sim:seed=4 "));
  chooser.findChild<QPushButton*>(QStringLiteral("IDC_BUS_TEST"))->click();
  // Still busy right after the click, so the test runs in the background and does not freeze the
  // chooser. The spaces around the typed string do no harm, as the answer below shows.
  EXPECT_TRUE(chooser.working());
  ASSERT_TRUE(SpinUntil([&] { return !chooser.working(); }));
  EXPECT_EQ(chooser.testResult(), QStringLiteral("address 16 answers: QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1"));
  EXPECT_TRUE(bus.calls().empty()) << "the dialog's own bus was not used";
}

// OK keeps a string no bus takes to be mended, takes one that a bus takes,
// and the window's title names the bus.
TEST(BusChooser, TakesABusAndShowsItInTheTitle) {
  RecordingBus bus;
  Bench bench(bus);
  CQuorlinDlg& dlg = *bench.dlg;
  // Kept for the test: the chooser scans these roots whenever it opens.
  FakeDevices devices;
  dlg.SetDeviceRoots(devices.roots());
  ui::RememberedSettings start;
  start.bus = "sim";
  dlg.Restore(start);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Quorlin: sim"));
  std::vector<std::string> switched;
  // Stands in for the program's own switching. MakeBus is used to judge the string, and the bus it
  // makes is dropped at once. Strings are recorded before they are judged, so the refused one
  // appears in the list as well.
  dlg.SetBusSwitcher([&](const std::string& to) -> Result<void> {
    switched.push_back(to);
    if (Result<std::unique_ptr<gpib::Bus>> made = MakeBus(to); !made) return made.failure();
    return Ok();
  });
  bool stayedOpen = false;
  {
    // The inner scope ends this script before the one for Cancel is made, so two scripts are never
    // waiting for a chooser at once.
    ModalScript script;
    script.Then<ui::CBusDialog>([&](ui::CBusDialog* chooser) {
      auto* text = chooser->findChild<QLineEdit*>(QStringLiteral("IDC_BUS_TEXT"));
      text->setText(QStringLiteral("prologix-tcp:"));
      chooser->accept();
      // Noted inside the handler, between the two attempts, because the second accept closes the
      // chooser.
      stayedOpen = chooser->isVisible();
      text->setText(QStringLiteral(" prologix-tcp:10.0.0.5 "));
      chooser->accept();
    });
    dlg.ChooseBus();
    EXPECT_TRUE(script.done()) << script.handled();
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
  }
  EXPECT_TRUE(stayedOpen);
  // Two calls in this order: the refused string and then the mended one, which arrives without the
  // spaces typed around it.
  EXPECT_EQ(switched, (std::vector<std::string>{"prologix-tcp:", "prologix-tcp:10.0.0.5"}));
  ASSERT_EQ(bench.log.Failures().size(), 1u);
  EXPECT_NE(bench.log.Failures()[0].find("prologix-tcp: the host is missing"), std::string::npos);
  EXPECT_EQ(dlg.Remembered().bus, "prologix-tcp:10.0.0.5");
  // The title puts a space where the bus string has its colon.
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Quorlin: prologix-tcp 10.0.0.5"));

  // Cancel keeps the bus as it was.
  ModalScript cancel;
  cancel.Then<ui::CBusDialog>([](ui::CBusDialog* chooser) { chooser->reject(); });
  dlg.ChooseBus();
  EXPECT_TRUE(cancel.done());
  EXPECT_EQ(dlg.Remembered().bus, "prologix-tcp:10.0.0.5");
  EXPECT_TRUE(bus.calls().empty());
}

// A test at an address where nothing answers shows the driver's failure and its cause.
TEST(BusChooser, ATestWhereNothingAnswersSaysWhy) {
  RecordingBus bus;
  Bench bench(bus);
  ui::CBusDialog chooser(bench.dlg.get(), "sim:nolistener", 16, nullptr, nullptr, FakeDevices().roots());
  chooser.Test();
  ASSERT_TRUE(SpinUntil([&] { return !chooser.working(); }));
  // The driver's message stands alone on the first line and the cause follows below it, so the
  // line break is part of the check.
  EXPECT_TRUE(chooser.testResult().startsWith(QStringLiteral("GPIBERROR_debu_on\n"))) << chooser.testResult().toStdString();
  EXPECT_NE(chooser.testResult().indexOf(QStringLiteral("nothing listens at address 16")), -1)
      << chooser.testResult().toStdString();
}

TEST(Screenshots, MainDialogAndAboutBox) {
  // mkpath creates missing parents and also succeeds when the directory is already there, so
  // repeated runs overwrite the pictures.
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(QUORLIN_SCREENSHOT_DIR)));
  RecordingBus bus;
  Bench bench(bus);
  bench.dlg->show();
  CAboutDlg about(bench.dlg.get());
  about.show();
  const QString dir = QStringLiteral(QUORLIN_SCREENSHOT_DIR);
  // grab() paints the widget into a pixmap itself, so it works without a visible screen. The test
  // checks that the files could be saved and compares no pixels.
  EXPECT_TRUE(bench.dlg->grab().save(dir + QStringLiteral("/main-dialog.png")));
  EXPECT_TRUE(about.grab().save(dir + QStringLiteral("/about-box.png")));
}

}  // namespace
}  // namespace quorlin::test
