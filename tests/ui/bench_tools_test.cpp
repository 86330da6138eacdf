// The dialog's bench tools on the simulator: Live sweeps until Stop or
// another command, the options reach the bus as the command line sends
// them, a series writes its files, the status line counts down a wait, the
// address field takes only the bus's addresses. Screenshots for the README.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapter/sim_process.h"
#include "app/bus_factory.h"
#include "gpib/cancel_bus.h"
#include "gpib/trace_bus.h"
#include "simulator/sim_bus.h"
#include "fake_devices.h"
#include "support/forwarding_bus.h"
#include "support/message_log.h"
#include "support/scratch_dir.h"
#include "support/why.h"
#include "touchstone/touchstone_reader.h"
#include "ui/bus_dialog.h"
#include "ui/dialog_template.h"
#include "ui/options_group.h"
#include "ui/quorlin_dlg.h"
#include "ui/traces_panel.h"
#include "spin_until.h"

namespace quorlin::test {
namespace {

using ui::CQuorlinDlg;

template <class T>
T* Control(const QWidget& w, int id) {
  return qobject_cast<T*>(ui::FindControl(w, id));
}

// Forwards to the simulator and keeps every command written, for either thread to read.
class WriteLog : public ForwardingBus {
 public:
  using ForwardingBus::ForwardingBus;
  std::vector<std::string> writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    writes_.clear();
  }
  int ibwrt(int ud, const void* data, long count) override {
    Keep(std::string(static_cast<const char*>(data), static_cast<std::size_t>(count)));
    return ForwardingBus::ibwrt(ud, data, count);
  }
  int ibloc(int ud) override {
    Keep("(local)");
    return ForwardingBus::ibloc(ud);
  }

 private:
  void Keep(std::string write) {
    std::lock_guard lock(mutex_);
    writes_.push_back(std::move(write));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> writes_;
};

// The dialog on the simulator, its writes logged and its messages collected.
struct OnSim {
  explicit OnSim(int points = 201) {
    sim.analyzer().settings().points = points;
    dlg->SetMessageSink(log.Sink());
    dlg->show();
  }
  // The sweeps read so far (the status line tells them only between sweeps
  // once a countdown has the line during each).
  long LiveSweeps() const { return Count("OUTPDATA;"); }
  long Count(const std::string& command) const {
    const std::vector<std::string> w = log2.writes();
    return std::count(w.begin(), w.end(), command);
  }
  sim::SimBus sim;
  WriteLog log2{sim};
  MessageLog log;
  std::unique_ptr<CQuorlinDlg> dlg = std::make_unique<CQuorlinDlg>(log2);
};

// Live reads the chosen S-parameter sweep after sweep, redrawing the panel
// with the rate, and writes no file; Stop, the toggle, Escape and any other
// command end it, with the analyzer back at its front panel.
TEST(Live, SweepsUntilStopOrAnotherCommand) {
  enum class End { kStop, kToggle, kEscape, kCommand };
  for (const End end : {End::kStop, End::kToggle, End::kEscape, End::kCommand}) {
    SCOPED_TRACE(static_cast<int>(end));
    ScratchDir dir;
    QDir::setCurrent(QString::fromStdString(dir.path()));
    OnSim s;
    CQuorlinDlg& dlg = *s.dlg;
    Control<QComboBox>(dlg, ui::IDC_LIVE_SPARAM)->setCurrentIndex(kS11);
    auto* live = Control<QPushButton>(dlg, ui::IDC_LIVE);
    live->click();
    ASSERT_TRUE(dlg.busy());
    EXPECT_TRUE(live->isChecked());
    EXPECT_TRUE(dlg.tracesShown()) << "Live opens the traces";
    ASSERT_TRUE(SpinUntil([&] {
      return s.LiveSweeps() >= 5 && dlg.statusText().startsWith(QStringLiteral("Live S11: sweep "));
    })) << dlg.statusText().toStdString();
    // Several sweeps reached the window, each drawn from one read of S11 alone.
    ui::CTracesPanel* panel = dlg.tracesPanel();
    EXPECT_EQ(panel->caption().title, "Live S11");
    EXPECT_EQ(panel->network().sparams[kS11].size(), 201u);
    EXPECT_TRUE(panel->network().sparams[kS21].empty());
    ASSERT_TRUE(SpinUntil([&] { return Control<QLabel>(dlg, ui::IDC_LIVE_RATE)->text().endsWith(" sweeps/s"); }));
    // The commands stay ready to take over; the fields are locked.
    EXPECT_TRUE(Control<QPushButton>(dlg, ui::IDC_GET_SETTINGS)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dlg, ui::IDC_GPIB_ADDR)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(dlg, ui::IDC_LIVE_SPARAM)->isEnabled());

    switch (end) {
      case End::kStop: Control<QPushButton>(dlg, ui::IDC_STOP)->click(); break;
      case End::kToggle: live->click(); break;
      case End::kEscape: QTest::keyClick(&dlg, Qt::Key_Escape); break;
      case End::kCommand: Control<QPushButton>(dlg, ui::IDC_GET_SETTINGS)->click(); break;
    }
    dlg.WaitForJob();
    EXPECT_FALSE(live->isChecked());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(s.log.messages.empty()) << s.log.messages.front().second;
    EXPECT_TRUE(Control<QLabel>(dlg, ui::IDC_LIVE_RATE)->text().isEmpty());
    const std::vector<std::string> w = s.log2.writes();
    // Set up once: S11 in FORM4; then the driver's one-sweep read over and over.
    ASSERT_GE(w.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(w.begin(), w.begin() + 1), std::vector<std::string>{"DEBU ON;"});
    const auto s11 = std::find(w.begin(), w.end(), "S11;");
    ASSERT_NE(s11, w.end());
    EXPECT_EQ(*(s11 + 1), "form4;");
    EXPECT_GE(s.Count("OUTPDATA;"), 5);
    // A stop may land between a sweep's "SING;" and its read.
    const int sweeps = s.Count("SING;");
    EXPECT_TRUE(sweeps == s.Count("OUTPDATA;") || sweeps == s.Count("OUTPDATA;") + 1)
        << sweeps << " SING; for " << s.Count("OUTPDATA;") << " OUTPDATA;";
    EXPECT_EQ(s.Count("S21;") + s.Count("S12;") + s.Count("S22;"), 0);
    if (end == End::kCommand) {
      EXPECT_EQ(dlg.statusText(), QStringLiteral("GetSettings done"));
      // Live handed back, then GetSettings ran its own sequence.
      const auto local = std::find(w.begin(), w.end(), "(local)");
      ASSERT_NE(local, w.end());
      EXPECT_EQ(*(local + 1), "DEBU ON;");
      EXPECT_EQ(*(local + 2), "IDN?;");
      EXPECT_EQ(w.back(), "(local)");
    } else {
      EXPECT_EQ(dlg.statusText(), QStringLiteral("Live stopped"));
      EXPECT_EQ(w.back(), "(local)");
    }
    EXPECT_TRUE(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).isEmpty()) << "Live writes nothing";
  }
}

// "Use Form5" and the sweep options reach Live, set up once before the
// sweeps; with averaging each sweep is a complete average.
TEST(Live, TakesForm5AndTheSweepOptions) {
  OnSim s;
  CQuorlinDlg& dlg = *s.dlg;
  Control<QCheckBox>(dlg, ui::IDC_USE_FORM5)->setChecked(true);
  ui::OptionFields options;
  options.points = "101";
  options.ifBandwidth = "300 Hz";
  options.averaging = 4;
  dlg.optionsGroup()->SetFields(options);
  Control<QPushButton>(dlg, ui::IDC_LIVE)->click();
  ASSERT_TRUE(SpinUntil([&] { return s.LiveSweeps() >= 3; }));
  dlg.Stop();
  dlg.WaitForJob();
  EXPECT_TRUE(s.log.messages.empty()) << s.log.messages.front().second;
  const std::vector<std::string> w = s.log2.writes();
  const std::vector<std::string> setup{"DEBU ON;", "CHAN1;", "POIN 1.010000E+002 ;", "POIN?;", "IFBW 3.000000E+002 ;",
                                       "IFBW?;",   "AVERFACT 4.000000E+000 ;", "AVERON;"};
  ASSERT_GE(w.size(), setup.size());
  EXPECT_EQ(std::vector<std::string>(w.begin(), w.begin() + static_cast<long>(setup.size())), setup);
  EXPECT_EQ(s.Count("form5;"), 1);
  EXPECT_EQ(dlg.tracesPanel()->network().frequencies.size(), 101u);
  // Averaging on: every sweep shown is a fresh average of four (the stop
  // may have cut the last one short, before its read).
  const long reads = s.Count("OUTPDATA;");
  for (const char* averaged : {"AVERREST;", "OPC?;NUMG 4;"}) {
    EXPECT_GE(s.Count(averaged), reads) << averaged;
    EXPECT_LE(s.Count(averaged), reads + 1) << averaged;
  }
  EXPECT_EQ(s.Count("SING;"), 0);
}

// The options reach the bus and the file as the command line's give them:
// the set-up commands in order, then the layout and the full header.
TEST(MoreOptions, ReachTheBusAndTheFile) {
  ScratchDir dir;
  OnSim s;
  CQuorlinDlg& dlg = *s.dlg;
  Control<QPushButton>(dlg, ui::IDC_MORE_OPTIONS)->click();
  EXPECT_TRUE(dlg.optionsShown());
  EXPECT_FALSE(dlg.optionsGroup()->isHidden());
  ui::OptionFields options;
  options.points = "401";
  options.start = "800MHz";
  options.stop = "1.2 GHz";
  options.ifBandwidth = "3kHz";
  options.averaging = 16;
  options.layout.format = TouchstoneFormat::kDbAngle;
  options.layout.unit = TouchstoneUnit::kMHz;
  options.layout.digits = 8;
  options.layout.version = 2;
  options.fullHeader = true;
  dlg.optionsGroup()->SetFields(options);
  EXPECT_EQ(dlg.optionsGroup()->fields(), options);
  const std::string file = dir / "options.s2p";
  dlg.SetSavePathChooser([&](const QString&) { return QString::fromStdString(file); });
  dlg.OnRead4Sparams();
  dlg.WaitForJob();
  EXPECT_TRUE(s.log.messages.empty()) << s.log.messages.front().second;
  const std::vector<std::string> w = s.log2.writes();
  const std::vector<std::string> setup{"DEBU ON;",
                                       "CHAN1;",
                                       "POIN 4.010000E+002 ;", "POIN?;",
                                       "STAR 8.000000E+008 ;",
                                       "STOP 1.200000E+009 ;",
                                       "POIN?;",
                                       "IFBW 3.000000E+003 ;",
                                       "IFBW?;",
                                       "AVERFACT 1.600000E+001 ;",
                                       "AVERON;",
                                       "IDN?;"};
  ASSERT_GE(w.size(), setup.size());
  EXPECT_EQ(std::vector<std::string>(w.begin(), w.begin() + static_cast<long>(setup.size())), setup);
  EXPECT_EQ(dlg.statusText().toStdString(), "wrote " + file + " (401 points)");
  const TouchstoneResult read = ReadTouchstoneFile(file);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(read.data->format, TouchstoneFormat::kDbAngle);
  EXPECT_EQ(read.data->unit, TouchstoneUnit::kMHz);
  EXPECT_EQ(read.data->version, 2);
  EXPECT_EQ(read.data->frequencies.front(), 800e6);
  EXPECT_EQ(read.data->frequencies.back(), 1.2e9);
  bool busLine = false;
  for (const std::string& line : read.data->comments) busLine = busLine || line.find("Bus:") != std::string::npos;
  EXPECT_TRUE(busLine) << "the full header";

  // A field the analyzer would not take is refused before the save dialog, and nothing is sent.
  s.log2.Clear();
  options.points = "2";
  dlg.optionsGroup()->SetFields(options);
  bool asked = false;
  dlg.SetSavePathChooser([&](const QString&) {
    asked = true;
    return QString::fromStdString(file);
  });
  dlg.OnRead4Sparams();
  dlg.WaitForJob();
  EXPECT_FALSE(asked);
  EXPECT_EQ(s.log.Failures(), std::vector<std::string>{"the analyzer sweeps 3, 11, 26, 51, 101, 201, 401, 801 or 1601 points, not 2"});
  EXPECT_TRUE(s.log2.writes().empty());
}

// A series writes NAME_001.s2p, ... and says how many it wrote.
TEST(MoreOptions, ASeriesWritesItsFiles) {
  ScratchDir dir;
  OnSim s(51);
  CQuorlinDlg& dlg = *s.dlg;
  ui::OptionFields options;
  options.seriesRuns = 3;
  dlg.optionsGroup()->SetFields(options);
  dlg.SetSavePathChooser([&](const QString&) { return QString::fromStdString(dir / "run.s2p"); });
  dlg.OnRead4Sparams();
  dlg.WaitForJob();
  EXPECT_TRUE(s.log.messages.empty()) << s.log.messages.front().second;
  EXPECT_EQ(dlg.statusText(), QStringLiteral("3 of 3 files written"));
  EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files),
            (QStringList{QStringLiteral("run_001.s2p"), QStringLiteral("run_002.s2p"), QStringLiteral("run_003.s2p")}));
  EXPECT_EQ(dlg.tracesPanel()->caption().title, "run_003.s2p");
}

// The address field takes the bus's addresses only, keystroke by keystroke;
// text that is no number still goes in and meets "Enter an integer.".
TEST(AddressField, TakesZeroToThirty) {
  const struct {
    const char* typed;
    const char* shown;
  } rows[] = {{"16", "16"}, {"30", "30"}, {"0", "0"}, {"99", "9"}, {"31", "3"}, {"-1", "-"},
              {"123", "12"}, {"+7", "+7"}, {"abc", "abc"}, {" 5", " 5"}};
  sim::SimBus sim;
  CQuorlinDlg dlg(sim);
  MessageLog log;
  dlg.SetMessageSink(log.Sink());
  auto* address = Control<QLineEdit>(dlg, ui::IDC_GPIB_ADDR);
  for (const auto& row : rows) {
    address->clear();
    QTest::keyClicks(address, QString::fromLatin1(row.typed));
    EXPECT_EQ(address->text().toStdString(), row.shown) << row.typed;
  }
  // What went in moves into the members as before: text is no integer.
  address->clear();
  QTest::keyClicks(address, QStringLiteral("abc"));
  EXPECT_FALSE(dlg.UpdateData(true));
  EXPECT_EQ(log.Failures(), std::vector<std::string>{"Enter an integer."});
  address->clear();
  QTest::keyClicks(address, QStringLiteral("30"));
  EXPECT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.gpibAddress, 30);
}

// A sweep long enough for a countdown: the status line shows the job's
// countdown of the wait (app/job.h, from the runner's ticker) and the time
// taken, and a stop ends the wait at once.
TEST(StatusLine, CountsTheTimeTakenAndTheSweepDown) {
  OnSim s;
  sim::SimOptions slow;
  slow.sweepS = 60;
  slow.timescale = 20;  // 3 s of wall time a sweep
  sim::SimBus::ApplyOptions(slow, s.sim.analyzer());
  CQuorlinDlg& dlg = *s.dlg;
  Control<QComboBox>(dlg, ui::IDC_LIVE_SPARAM)->setCurrentIndex(kS21);
  Control<QPushButton>(dlg, ui::IDC_LIVE)->click();
  const QRegularExpression counting(QStringLiteral(
      "^S21: sweeping, about (\\d+) s left \\(sweep \\d+\\) \\(step 2 of 3\\), (\\d+) s$"));
  QRegularExpressionMatch match;
  ASSERT_TRUE(SpinUntil([&] {
    match = counting.match(dlg.statusText());
    return match.hasMatch();
  }, 10000)) << dlg.statusText().toStdString();
  // The analyzer's 60 s, less what has passed of them.
  EXPECT_LE(match.captured(1).toInt(), 60);
  EXPECT_GE(match.captured(1).toInt(), 40);
  EXPECT_GE(match.captured(2).toInt(), 1);
  QElapsedTimer stopping;
  stopping.start();
  dlg.Stop();
  dlg.WaitForJob();
  EXPECT_LT(stopping.elapsed(), 2000) << "the stop waited for the sweep";
  EXPECT_EQ(dlg.statusText(), QStringLiteral("Live stopped"));
}

TEST(Screenshots, TheBenchTools) {
  const QString shots = QStringLiteral(QUORLIN_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(shots));
  ScratchDir dir;
  OnSim s(1601);
  CQuorlinDlg& dlg = *s.dlg;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.SetSavePathChooser([&](const QString&) { return QString::fromStdString(dir / "amplifier.s2p"); });
  dlg.OnRead4Sparams();
  dlg.WaitForJob();
  dlg.ShowTraces();
  ui::CTracesPanel* panel = dlg.tracesPanel();
  dlg.resize(1000, 760);
  QCoreApplication::processEvents();
  panel->SetMarker(1.05e9);
  EXPECT_TRUE(dlg.grab().save(shots + QStringLiteral("/dialog-traces.png")));

  // Live S11 over the measurement kept as memory.
  panel->StoreMemory();
  Control<QComboBox>(dlg, ui::IDC_LIVE_SPARAM)->setCurrentIndex(kS11);
  Control<QPushButton>(dlg, ui::IDC_LIVE)->click();
  ASSERT_TRUE(SpinUntil([&] { return s.LiveSweeps() >= 20 && !Control<QLabel>(dlg, ui::IDC_LIVE_RATE)->text().isEmpty(); }));
  EXPECT_TRUE(dlg.grab().save(shots + QStringLiteral("/dialog-live.png")));
  dlg.Stop();
  dlg.WaitForJob();

  dlg.SetTracesShown(false);
  ui::OptionFields options;
  options.points = "401";
  options.start = "800MHz";
  options.stop = "1.2GHz";
  options.averaging = 16;
  options.fullHeader = true;
  dlg.optionsGroup()->SetFields(options);
  dlg.SetOptionsShown(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dlg.grab().save(shots + QStringLiteral("/dialog-options.png")));

  FakeDevices devices;
  ui::CBusDialog chooser(&dlg, "prologix-tcp:10.0.0.5", 16, nullptr, nullptr, devices.roots());
  chooser.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
  chooser.findChild<QLineEdit*>(QStringLiteral("IDC_BUS_TEXT"))->setText(QStringLiteral("sim"));
  chooser.Test();
  ASSERT_TRUE(SpinUntil([&] { return !chooser.working(); }));
  EXPECT_TRUE(chooser.grab().save(shots + QStringLiteral("/bus-chooser.png")));
  EXPECT_TRUE(s.log.messages.empty()) << s.log.messages.front().second;
}

}  // namespace
}  // namespace quorlin::test
