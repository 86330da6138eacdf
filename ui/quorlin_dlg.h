#pragma once
// The main window: address, User Info and two options, and the buttons that
// run the analyzer commands. It moves the fields into its members and calls
// the driver and the writer; the work itself lives there. Around them the
// bench tools: Live, the traces panel, the measurement options and the bus
// chooser, none of them shown on a first run but the buttons that open them.
//
// Each command runs as a job on a worker thread (ui/job_runner.h states the
// threading rule): its inputs are copied from the fields when its button is
// pressed, and its messages come back to the window's thread as message
// boxes, in order, the job waiting for each OK.

#include <QAbstractButton>
#include <QDialog>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "analyzer/network_analyzer.h"
#include "app/bus_discovery.h"
#include "app/measurement.h"
#include "app/state_backup.h"
#include "base/message.h"
#include "gpib/bus.h"
#include "gpib/cancel_bus.h"
#include "gpib/stop_signal.h"
#include "plot/plot_renderer.h"
#include "ui/job_runner.h"
#include "ui/remembered_settings.h"

class QAction;
class QMenu;

namespace quorlin::ui {

class COptionsGroup;
class CTracesPanel;
struct LiveMailbox;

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
  // The backup file to save to or restore from, or nullopt when the file dialog was cancelled.
  enum class BackupFile { kSave, kOpen };
  using BackupPathChooser = std::function<std::optional<QString>(BackupFile use, const QString& defaultName)>;
  // Replaces the backup file dialogs (tests); an empty chooser restores them.
  void SetBackupPathChooser(BackupPathChooser chooser) { chooseBackupPath_ = std::move(chooser); }

  // Puts the analyzer on the bus named by a bus string; refused with the
  // reason, the old bus kept. Without one the bus chooser only remembers.
  using BusSwitcher = std::function<Result<void>(const std::string& bus)>;
  void SetBusSwitcher(BusSwitcher switcher) { switchBus_ = std::move(switcher); }
  // Where the bus chooser looks for serial ports (tests).
  void SetDeviceRoots(DeviceRoots roots) { deviceRoots_ = std::move(roots); }

  // The fields, options, save folder, bus and bench tools as they stand (an
  // address that is no integer keeps the last good one), and the way back.
  RememberedSettings Remembered() const;
  void Restore(const RememberedSettings& remembered);

  // Whether a command is running, and a way to wait for its end with the
  // event loop running (tests, and nothing else: the window never waits).
  bool busy() const { return runner_.busy(); }
  void WaitForJob() { runner_.WaitForJob(); }
  // The status line: the running step, then the last result.
  QString statusText() const;

  // The window menu: close, a separator, the About item, "Show traces...",
  // "Bus..." and the two backup entries.
  void FillWindowMenu(QMenu& menu);
  CTracesPanel* tracesPanel() const { return panel_; }
  COptionsGroup* optionsGroup() const { return options_; }
  bool tracesShown() const { return tracesShown_; }
  bool optionsShown() const { return optionsShown_; }

  // Declared before analyzer, whose destructor may still send a message through them.
 private:
  MessageSink messageSink_;
  SavePathChooser chooseSavePath_;
  BackupPathChooser chooseBackupPath_;
  BusSwitcher switchBus_;
  std::unique_ptr<gpib::StopSignal> ownStop_;
  std::unique_ptr<gpib::CancelBus> ownCancel_;
  gpib::CancelBus& bus_;
  JobRunner runner_;

 public:
  // Public for the application shell and the tests; jobs get it from the
  // runner (JobContext), and the window touches it only between jobs.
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
  // "Show traces...": the traces panel, with the last measurement filed or the last live sweep.
  void ShowTraces();
  void SetTracesShown(bool shown);
  void SetOptionsShown(bool shown);
  // A part of the window its toggle shows: the toggle, the state and the layout follow.
  void ShowPart(QAbstractButton& toggle, bool& state, QWidget& part, bool shown);
  // "Live" pressed (on) or released: the chosen S-parameter, sweep after sweep.
  void OnLive(bool on);
  // The bus chooser; moves to the bus chosen.
  void ChooseBus();
  // Stops the running job: at once where the bus can be woken, else when its current call returns.
  void Stop();
  // "Save state and calibration...": asks for a file, then saves the
  // analyzer's learn string and active calibration in it.
  void SaveStateBackup();
  // "Restore state and calibration...": asks for a file, checks it whole,
  // asks to confirm with the file's analyzer, date and calibration, then
  // restores it; a backup of another model is restored only when confirmed again.
  void RestoreStateBackup();

 public:
  // OK closes only when the fields move into the members.
  void accept() override;
  // Closing while a job runs stops it, and the window closes when it has ended.
  void done(int result) override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Escape stops a running job instead of closing the window.
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CQuorlinDlg(gpib::CancelBus* given, gpib::Bus* raw, QWidget* parent);
  void ShowMessage(MessageKind kind, const std::string& text, const std::string& cause);
  // What a command takes with it from the fields, copied when its button is pressed.
  struct Fields {
    std::int32_t gpibAddress;
    std::string userInfo;
    bool displaySettings;
    bool useForm5;
  };
  using FieldsWork = std::function<void(const Fields& fields, JobContext& context)>;
  // Every command that reads the fields: none while one runs (Live gives
  // way); the fields move into the members (a bad address keeps the last
  // one) and the job gets a copy.
  void RunWithFields(std::string command, FieldsWork work, std::function<void()> after = {});
  bool CanStartCommand() const { return !busy() || runner_.yielding(); }
  std::optional<QString> ChooseSavePathWithDialog(const QString& defaultName);
  std::optional<QString> ChooseBackupPath(BackupFile use, const QString& defaultName);
  // A question with Yes and No, always a box: true for Yes.
  bool Confirm(const QString& text, const QString& details);
  void RunRestore(StateRestoreRequest request);
  // Whether a command shows the configuration report: "Display settings".
  static ShowReport ReportOf(const Fields& fields) {
    return fields.displaySettings ? ShowReport::kYes : ShowReport::kNo;
  }
  // A measurement filed: the picture follows it.
  void ShowFiled(TwoPort measurement, plot::PlotCaption caption);
  void ShowLiveSweep(LiveMailbox& mailbox);
  void LayOut();
  void UpdateTitle();

  QAction* aboutAction_ = nullptr;
  QString saveFolder_;  // where the save dialog opens; empty: the current folder
  std::string busString_;
  DeviceRoots deviceRoots_;
  COptionsGroup* options_ = nullptr;
  CTracesPanel* panel_ = nullptr;
  QSize dialogSize_;   // the dialog's own controls
  QSize tracesSize_;   // the window with the traces shown, as the user left it
  bool tracesShown_ = false;
  bool optionsShown_ = false;
  // Sweeps per second from the last second or so of live sweeps.
  std::deque<std::pair<int, std::chrono::steady_clock::time_point>> liveTimes_;

  std::optional<int> closeWhenDone_;
};

}  // namespace quorlin::ui
