#pragma once
// The main window: address, User Info and two options, and the buttons that
// run the analyzer commands. It moves the fields into its members and calls
// the driver and the writer; the work itself lives there.
//
// Each command runs as a job on a worker thread, so the window keeps
// answering: the analyzer is used only by that thread while a job runs, and
// only by the window's thread otherwise. Messages come back to the window's
// thread as message boxes, in order, and the job waits for each OK.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/message.h"
#include "analyzer/network_analyzer.h"
#include "app/job.h"
#include "app/measurement.h"
#include "gpib/bus.h"
#include "gpib/cancel_bus.h"
#include "gpib/stop_signal.h"
#include "plot/plot_renderer.h"
#include "ui/remembered_settings.h"
#include "ui/traces_window.h"

class QAction;
class QMenu;

namespace quorlin::ui {

class CQuorlinDlg : public QDialog {
  Q_OBJECT

 public:
  // The full path the user chose, or nullopt when the save dialog was cancelled.
  using SavePathChooser = std::function<std::optional<QString>(const QString& defaultName)>;

  // bus must outlive the dialog. The first form stops jobs through a stop
  // layer of its own; the second through the one given (bus strings that
  // change keep it).
  explicit CQuorlinDlg(gpib::Bus& bus, QWidget* parent = nullptr);
  explicit CQuorlinDlg(gpib::CancelBus& bus, QWidget* parent = nullptr);
  ~CQuorlinDlg() override;

  // Moves the members into the controls, or (save true) the controls into the
  // members: either all four change or, on a bad address, none.
  bool UpdateData(bool save);

  // Where messages go instead of message boxes (tests); an empty sink restores the boxes.
  void SetMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
  // Replaces the save dialog (tests); an empty chooser restores it.
  void SetSavePathChooser(SavePathChooser chooser) { chooseSavePath_ = std::move(chooser); }

  // Puts the analyzer on the bus named by a bus string; refused with the
  // reason, the old bus kept. Without one the "Bus..." entry only remembers.
  using BusSwitcher = std::function<Result<void>(const std::string& bus)>;
  void SetBusSwitcher(BusSwitcher switcher) { switchBus_ = std::move(switcher); }

  // The fields, options, save folder and bus as they stand (an address that
  // is no integer keeps the last good one), and the way back.
  RememberedSettings Remembered() const;
  void Restore(const RememberedSettings& remembered);

  // Whether a command is running, and a way to wait for its end with the
  // event loop running (tests, and nothing else: the window never waits).
  bool busy() const { return worker_.joinable(); }
  void WaitForJob();
  // The status line: the running step, then the last result.
  QString statusText() const;

  // The window menu: close, a separator, the About item and "Show traces...".
  void FillWindowMenu(QMenu& menu);
  // The window "Show traces..." opened, if it is open.
  CTracesWindow* tracesWindow() const { return tracesWindow_; }

  // Declared before analyzer, whose destructor may still send a message through them.
 private:
  MessageSink messageSink_;
  SavePathChooser chooseSavePath_;
  BusSwitcher switchBus_;
  std::unique_ptr<gpib::StopSignal> ownStop_;
  std::unique_ptr<gpib::CancelBus> ownCancel_;
  gpib::CancelBus& bus_;

 public:
  CNetworkAnalyzer analyzer;
  std::int32_t gpibAddress = 0;
  std::string userInfo;
  std::int32_t displaySettings = 0;
  std::int32_t useForm5 = 0;

 public slots:
  void OnGetSettings();
  void OnGenericTest();
  void OnInit();
  void OnPreset();
  void OnGenericTest2();
  void OnRead4Sparams();
  void OnDisplaySettings();
  void ShowAbout();
  // The picture of the last measurement that was filed, in a window of its own.
  void ShowTraces();
  // Asks for a bus string, checked against the known buses, and moves to it.
  void ChooseBus();
  // Stops the running job: at once where the bus can be woken, else when its current call returns.
  void Stop();

 signals:
  void jobFinished();

 public:

  // OK closes only when the fields move into the members.
  void accept() override;
  // Closing while a job runs stops it, and the window closes when it has ended.
  void done(int result) override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Escape stops a running job instead of closing the window.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CQuorlinDlg(gpib::CancelBus* given, gpib::Bus* raw, QWidget* parent);
  void ShowMessage(MessageKind kind, const std::string& text, const std::string& cause);
  // The analyzer's and the jobs' messages: shown here, or from the worker
  // passed to this thread and waited for.
  void Deliver(MessageKind kind, const std::string& text, const std::string& cause);
  // Runs work on the worker; its text becomes the status line, then after runs here.
  using JobWork = std::function<std::string(Job& job)>;
  void RunJob(JobWork work, std::function<void()> after = {});
  void FinishJob(const std::string& result);
  void SetCommandsEnabled(bool enabled);
  // "GetSettings done", "... failed: see the messages", "... stopped".
  std::string Outcome(const char* command) const;
  std::optional<QString> ChooseSavePathWithDialog(const QString& defaultName);
  // "Display settings" as the members hold it, for the next command.
  ShowReport ReportChoice() const;

  QAction* aboutAction_ = nullptr;
  QString saveFolder_;  // where the save dialog opens; empty: the current folder
  std::string busString_;
  // A failed measurement leaves the driver with a mix of old and new
  // traces, so the picture is taken from a copy of the last good one.
  std::optional<TwoPort> lastMeasurement_;
  plot::PlotCaption lastCaption_;
  QPointer<CTracesWindow> tracesWindow_;

  std::thread worker_;
  std::function<void()> afterJob_;
  std::atomic<int> jobFailures_{0};
  // Set when the window goes away with a job: a message then waits for nobody.
  std::atomic<bool> abandoned_{false};
  std::optional<int> closeWhenDone_;
  std::vector<int> disabledForJob_;
};

}  // namespace quorlin::ui
