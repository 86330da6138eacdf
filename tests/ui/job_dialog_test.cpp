// The dialog while a command runs: the window keeps answering, Stop, Escape
// and closing end the job, its message boxes keep their order, and the
// status line tells the step and then the result.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapter/sim_process.h"
#include "app/bus_factory.h"
#include "app/save_measurement.h"
#include "gpib/trace_bus.h"
#include "modal_script.h"
#include "simulator/sim_bus.h"
#include "support/why.h"
#include "support/forwarding_bus.h"
#include "support/measure_requests.h"
#include "support/message_log.h"
#include "support/scratch_dir.h"
#include "ui/dialog_template.h"
#include "ui/quorlin_dlg.h"
#include "ui/traces_panel.h"
#include "spin_until.h"

namespace quorlin::test {
namespace {

using ui::CQuorlinDlg;

QPushButton* Button(const QWidget& w, int id) { return qobject_cast<QPushButton*>(ui::FindControl(w, id)); }

// Forwards every call, but holds the read after gate was written until
// Release(), as an NI-488.2 library call blocks in its driver: no stop wakes it.
class GateBus : public ForwardingBus {
 public:
  GateBus(gpib::Bus& inner, std::string gate) : ForwardingBus(inner), gate_(std::move(gate)) {}
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool holding() const {
    std::lock_guard lock(mutex_);
    return holding_;
  }

  int ibwrt(int ud, const void* data, long count) override {
    last_.assign(static_cast<const char*>(data), static_cast<std::size_t>(count));
    return ForwardingBus::ibwrt(ud, data, count);
  }
  int ibrd(int ud, void* buffer, long count) override {
    if (last_ == gate_) {
      std::unique_lock lock(mutex_);
      holding_ = true;
      changed_.wait(lock, [this] { return released_; });
      holding_ = false;
    }
    return ForwardingBus::ibrd(ud, buffer, count);
  }
  int ibloc(int ud) override {
    locals_.push_back(ud);
    return ForwardingBus::ibloc(ud);
  }
  bool WakeOnStop(const gpib::StopSignal*) override { return false; }

  std::vector<int> locals_;  // read only once the job has ended

 private:
  std::string gate_;
  std::string last_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  bool holding_ = false;
};

// A quorlin-sim child whose analyzer never answers the identification query,
// reached through the Prologix backend: the readout waits on the bus's 30 s
// timeout unless a stop wakes it. The trace records what reached it.
struct SilentAnalyzer {
  SilentAnalyzer() {
    const Result<void> started = sim.Start({"--tcp", "127.0.0.1:0", "--options", "timeout=IDN?"});
    EXPECT_TRUE(started) << Why(started);
    Result<std::unique_ptr<gpib::Bus>> made = MakeBus("prologix-tcp:" + sim.endpoint());
    EXPECT_TRUE(made) << Why(made);
    if (made) transport = std::move(*made);
    trace = std::make_unique<gpib::TraceBus>(*transport, [this](const std::string& line) { calls.push_back(line); });
    cancel = std::make_unique<gpib::CancelBus>(*trace, stop);
  }
  adapter::SimProcess sim;
  std::unique_ptr<gpib::Bus> transport;
  std::vector<std::string> calls;  // written by the job, read after it ended
  std::unique_ptr<gpib::TraceBus> trace;
  gpib::StopSignal stop;
  std::unique_ptr<gpib::CancelBus> cancel;
};

TEST(DialogJob, StopEscapeAndClosingEndAJobThatWaitsOnTheBus) {
  enum class End { kStopButton, kEscape, kClose };
  for (const End end : {End::kStopButton, End::kEscape, End::kClose}) {
    SCOPED_TRACE(end == End::kStopButton ? "Stop" : end == End::kEscape ? "Escape" : "close");
    SilentAnalyzer analyzer;
    ASSERT_TRUE(analyzer.cancel);
    MessageLog log;
    auto dlg = std::make_unique<CQuorlinDlg>(*analyzer.cancel);
    dlg->SetMessageSink(log.Sink());
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    Button(*dlg, ui::IDC_GET_SETTINGS)->click();
    ASSERT_TRUE(dlg->busy());
    // The window goes on while the bus waits: the timer fires, the status line follows the job.
    ASSERT_TRUE(SpinUntil([&] { return dlg->statusText().startsWith(QStringLiteral("reading the configuration")); }))
        << dlg->statusText().toStdString();
    const int ticksBefore = ticks;
    ASSERT_TRUE(SpinUntil([&] { return ticks >= ticksBefore + 3; }));
    EXPECT_TRUE(dlg->busy());
    EXPECT_EQ(dlg->statusText(), QStringLiteral("reading the configuration (step 2 of 3)"));
    EXPECT_FALSE(Button(*dlg, ui::IDC_GET_SETTINGS)->isEnabled());
    EXPECT_FALSE(Button(*dlg, ui::IDC_READ4_SPARAMS)->isEnabled());
    EXPECT_TRUE(Button(*dlg, ui::IDC_STOP)->isEnabled());

    switch (end) {
      case End::kStopButton: Button(*dlg, ui::IDC_STOP)->click(); break;
      case End::kEscape: QTest::keyClick(dlg.get(), Qt::Key_Escape); break;
      case End::kClose: dlg->close(); break;
    }
    ASSERT_TRUE(SpinUntil([&] { return !dlg->busy(); })) << "the job did not end";
    EXPECT_EQ(dlg->isVisible(), end != End::kClose) << "Escape only stops; closing closes once the job ended";
    EXPECT_EQ(dlg->statusText(), QStringLiteral("GetSettings stopped"));
    EXPECT_TRUE(Button(*dlg, ui::IDC_GET_SETTINGS)->isEnabled());
    EXPECT_FALSE(Button(*dlg, ui::IDC_STOP)->isEnabled());
    EXPECT_FALSE(Button(*dlg, ui::IDC_GENERIC_TEST)->isEnabled()) << "the test buttons stay as they were made";
    EXPECT_TRUE(log.messages.empty()) << log.messages.front().second;
    // The identification read was woken, not timed out, and the go-to-local went out.
    ASSERT_GE(analyzer.calls.size(), 2u);
    const std::string& read = analyzer.calls[analyzer.calls.size() - 2];
    EXPECT_TRUE(read.starts_with("ibrd(ud=16, 100) -> ibsta=0x8000 <ERR> iberr=EABO")) << read;
    EXPECT_TRUE(analyzer.calls.back().starts_with("ibloc(ud=16) -> ibsta=0x0100 <CMPL>")) << analyzer.calls.back();
    analyzer.sim.Stop();
  }
}

TEST(DialogJob, OnABusThatCannotBeWokenTheStopWaitsForTheCurrentCall) {
  sim::SimBus sim;
  GateBus gate(sim, "IDN?;");
  MessageLog log;
  auto dlg = std::make_unique<CQuorlinDlg>(gate);
  dlg->SetMessageSink(log.Sink());
  dlg->show();
  dlg->OnGetSettings();
  ASSERT_TRUE(SpinUntil([&] { return gate.holding(); }));
  Button(*dlg, ui::IDC_STOP)->click();
  EXPECT_EQ(dlg->statusText(), QStringLiteral("stopping after the current bus call"));
  // The job still runs: the call it waits in has not returned.
  QTest::qWait(50);
  EXPECT_TRUE(dlg->busy());
  EXPECT_EQ(dlg->statusText(), QStringLiteral("stopping after the current bus call"));
  gate.Release();
  ASSERT_TRUE(SpinUntil([&] { return !dlg->busy(); }));
  EXPECT_EQ(dlg->statusText(), QStringLiteral("GetSettings stopped"));
  EXPECT_EQ(gate.locals_, std::vector<int>{16});
  EXPECT_TRUE(log.messages.empty());
}

// The boxes of a measurement where nothing listens come in the order the
// commands meet their failures, and the job waits at each for its OK: the
// bus calls made before each box are those the sequence makes before that
// message when nothing waits.
TEST(DialogJob, MessageBoxesKeepTheirOrderAndTheJobWaitsForEachOk) {
  ScratchDir dir;
  const std::string file = dir / "none.s2p";
  struct Seen {
    std::vector<std::string> texts;
    std::vector<std::size_t> callsBefore;
  };
  Seen expected;
  {
    std::vector<std::string> calls;
    sim::SimBus sim;
    sim.analyzer().SetListening(false);
    gpib::TraceBus trace(sim, [&calls](const std::string& line) { calls.push_back(line); });
    const MessageSink sink = [&](MessageKind, const std::string& text, const std::string&) {
      expected.texts.push_back(text);
      expected.callsBefore.push_back(calls.size());
    };
    CNetworkAnalyzer analyzer(trace, sink);
    (void)MeasureAndSaveS2p(analyzer, SaveTo(file, LocalNow()), sink);
  }
  ASSERT_GE(expected.texts.size(), 2u);

  std::vector<std::string> calls;
  sim::SimBus sim;
  sim.analyzer().SetListening(false);
  gpib::TraceBus trace(sim, [&calls](const std::string& line) { calls.push_back(line); });
  auto dlg = std::make_unique<CQuorlinDlg>(trace);
  dlg->SetSavePathChooser([&](const QString&) { return QString::fromStdString(file); });
  dlg->show();
  Seen seen;
  ModalScript script;
  for (std::size_t i = 0; i < expected.texts.size(); ++i)
    script.Then<QMessageBox>([&](QMessageBox* box) {
      seen.texts.push_back(box->text().toStdString());
      seen.callsBefore.push_back(calls.size());
      // The window still answers while the box waits, and no command can start.
      EXPECT_TRUE(dlg->busy());
      EXPECT_FALSE(Button(*dlg, ui::IDC_GET_SETTINGS)->isEnabled());
      box->button(QMessageBox::Ok)->click();
    });
  dlg->OnRead4Sparams();
  dlg->WaitForJob();
  EXPECT_TRUE(script.done()) << script.handled();
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
  EXPECT_EQ(seen.texts, expected.texts);
  EXPECT_EQ(seen.callsBefore, expected.callsBefore);
  EXPECT_EQ(dlg->statusText(), QStringLiteral("measurement failed: no file written"));
}

// A shown dialog whose Read4Sparams saves to file in a scratch folder and
// holds at the first trace read until the gate is released.
struct HeldMeasurement {
  HeldMeasurement(const char* name, int points) : file(dir / name) {
    sim.analyzer().settings().points = points;
    dlg->SetMessageSink(log.Sink());
    dlg->SetSavePathChooser([this](const QString&) { return QString::fromStdString(file); });
    dlg->show();
  }
  ScratchDir dir;
  std::string file;
  sim::SimBus sim;
  GateBus gate{sim, "OUTPDATA;"};
  MessageLog log;
  std::unique_ptr<CQuorlinDlg> dlg = std::make_unique<CQuorlinDlg>(gate);
};

// A job takes copies of the fields when its button is pressed, and the
// fields and options are locked while it runs: fields changed and moved into
// the members even so change neither the file nor its picture.
TEST(DialogJob, AJobLocksTheFieldsAndKeepsThoseItWasStartedWith) {
  HeldMeasurement m("pressed.s2p", 201);
  CQuorlinDlg* dlg = m.dlg.get();
  const std::string& file = m.file;
  MessageLog& log = m.log;
  dlg->OnRead4Sparams();
  ASSERT_TRUE(SpinUntil([&] { return m.gate.holding(); }));
  for (const int id : {ui::IDC_GPIB_ADDR, ui::IDC_USER_INFO, ui::IDC_DISPLAY_SETTINGS, ui::IDC_USE_FORM5,
                       ui::IDC_LIVE_SPARAM, ui::IDC_OPTIONS, ui::IDC_LIVE, ui::IDC_BUS, ui::IDC_GET_SETTINGS})
    EXPECT_FALSE(ui::FindControl(*dlg, id)->isEnabled()) << id;
  EXPECT_TRUE(ui::FindControl(*dlg, ui::IDC_STOP)->isEnabled());
  EXPECT_TRUE(ui::FindControl(*dlg, ui::IDC_SHOW_TRACES)->isEnabled()) << "the traces may be opened meanwhile";
  qobject_cast<QLineEdit*>(ui::FindControl(*dlg, ui::IDC_USER_INFO))->setText(QStringLiteral("typed later"));
  qobject_cast<QLineEdit*>(ui::FindControl(*dlg, ui::IDC_GPIB_ADDR))->setText(QStringLiteral("5"));
  ASSERT_TRUE(dlg->UpdateData(true));
  ASSERT_EQ(dlg->userInfo, "typed later");
  m.gate.Release();
  dlg->WaitForJob();
  EXPECT_TRUE(log.messages.empty()) << log.messages.front().second;
  EXPECT_EQ(dlg->statusText().toStdString(), "wrote " + file + " (201 points)");
  for (const int id : {ui::IDC_GPIB_ADDR, ui::IDC_USER_INFO, ui::IDC_OPTIONS, ui::IDC_LIVE})
    EXPECT_TRUE(ui::FindControl(*dlg, id)->isEnabled()) << id;
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("I'm lazy"), std::string::npos) << text.substr(0, 200);
  EXPECT_EQ(text.find("typed later"), std::string::npos);
  EXPECT_EQ(dlg->tracesPanel()->caption().comment, "User Info: I'm lazy");
}

TEST(Screenshots, RunningJobAndItsResult) {
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(QUORLIN_SCREENSHOT_DIR)));
  const QString shots = QStringLiteral(QUORLIN_SCREENSHOT_DIR);
  HeldMeasurement m("amplifier.s2p", 1601);
  CQuorlinDlg* dlg = m.dlg.get();
  const std::string& file = m.file;
  MessageLog& log = m.log;
  GateBus& gate = m.gate;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
  dlg->OnRead4Sparams();
  ASSERT_TRUE(SpinUntil([&] { return gate.holding(); }));
  ASSERT_TRUE(SpinUntil([&] { return dlg->statusText().startsWith(QStringLiteral("reading S11")); }));
  EXPECT_TRUE(dlg->grab().save(shots + QStringLiteral("/dialog-running.png")));
  gate.Release();
  dlg->WaitForJob();
  EXPECT_TRUE(log.messages.empty()) << log.messages.front().second;
  EXPECT_EQ(dlg->statusText().toStdString(), "wrote " + file + " (1601 points)");
  EXPECT_TRUE(dlg->grab().save(shots + QStringLiteral("/dialog-result.png")));
}

}  // namespace
}  // namespace quorlin::test
