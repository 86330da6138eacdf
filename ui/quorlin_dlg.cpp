#include "ui/quorlin_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <future>
#include <string_view>
#include <utility>

#include "app/bus_factory.h"
#include "app/measurement.h"
#include "base/file_replace.h"
#include "base/timestamp.h"
#include "base/whole_number.h"
#include "plot/plot_measurement.h"
#include "touchstone/s2p_writer.h"
#include "app/save_measurement.h"
#include "ui/about_dlg.h"
#include "ui/app_icon.h"
#include "ui/dialog_template.h"
#include "ui/traces_window.h"
#include "ui/wait_cursor.h"

namespace quorlin::ui {

namespace {

constexpr char kEnterAnInteger[] = "Enter an integer.";
constexpr char kProblemOpeningFile[] = "\tProblem\topening\tfile";
constexpr char kNoMeasurementYet[] = "no measurement to show yet: read the four S-parameters first";

// An integer with optional blanks around it and one sign, as a dialog field
// takes it; anything else, or a value beyond 32 bits, is refused.
std::optional<std::int32_t> ParseInteger(const QString& field) {
  const std::string text = field.trimmed().toStdString();
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  std::int32_t value = 0;
  if (!ParseWholeNumber(digits, value)) return std::nullopt;
  return value;
}

template <class T>
T* Control(const QWidget& dialog, int id) {
  return qobject_cast<T*>(FindControl(dialog, id));
}

}  // namespace

CQuorlinDlg::CQuorlinDlg(gpib::Bus& bus, QWidget* parent) : CQuorlinDlg(nullptr, &bus, parent) {}

CQuorlinDlg::CQuorlinDlg(gpib::CancelBus& bus, QWidget* parent) : CQuorlinDlg(&bus, nullptr, parent) {}

CQuorlinDlg::CQuorlinDlg(gpib::CancelBus* given, gpib::Bus* raw, QWidget* parent)
    : QDialog(parent),
      ownStop_(given ? nullptr : std::make_unique<gpib::StopSignal>()),
      ownCancel_(given ? nullptr : std::make_unique<gpib::CancelBus>(*raw, *ownStop_)),
      bus_(given ? *given : *ownCancel_),
      analyzer(bus_, SilencedByStop(bus_.stop(), [this](MessageKind kind, const std::string& text,
                                                         const std::string& cause) { Deliver(kind, text, cause); })) {
  BuildDialog(*this, kMainDialog);
  setWindowIcon(AppIcon());

  const auto onClick = [this](int id, void (CQuorlinDlg::*slot)()) {
    if (auto* button = Control<QPushButton>(*this, id)) connect(button, &QPushButton::clicked, this, slot);
  };
  onClick(IDOK, &CQuorlinDlg::accept);
  onClick(IDCANCEL, &CQuorlinDlg::reject);
  onClick(IDC_GET_SETTINGS, &CQuorlinDlg::OnGetSettings);
  onClick(IDC_GENERIC_TEST, &CQuorlinDlg::OnGenericTest);
  onClick(IDC_INIT, &CQuorlinDlg::OnInit);
  onClick(IDC_PRESET, &CQuorlinDlg::OnPreset);
  onClick(IDC_GENERIC_TEST2, &CQuorlinDlg::OnGenericTest2);
  onClick(IDC_READ4_SPARAMS, &CQuorlinDlg::OnRead4Sparams);
  onClick(IDC_STOP, &CQuorlinDlg::Stop);
  if (auto* box = Control<QCheckBox>(*this, IDC_DISPLAY_SETTINGS))
    connect(box, &QCheckBox::clicked, this, &CQuorlinDlg::OnDisplaySettings);

  // There is no system menu to hang this on: it lives in the context menu and on F1.
  aboutAction_ = new QAction(QStringLiteral("&About Quorlin..."), this);
  aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
  aboutAction_->setShortcutContext(Qt::WindowShortcut);
  connect(aboutAction_, &QAction::triggered, this, &CQuorlinDlg::ShowAbout);
  addAction(aboutAction_);

  userInfo = "I'm lazy";
  gpibAddress = 16;
  displaySettings = 0;
  UpdateData(false);
  if (auto* ok = Control<QPushButton>(*this, IDOK)) ok->setFocus();
}

CQuorlinDlg::~CQuorlinDlg() {
  if (!worker_.joinable()) return;
  // Nobody will answer a message now: the job ends without waiting for one.
  abandoned_ = true;
  bus_.stop().Request();
  worker_.join();
}

void CQuorlinDlg::Deliver(MessageKind kind, const std::string& text, const std::string& cause) {
  if (kind == MessageKind::kFailure) ++jobFailures_;
  if (QThread::currentThread() == thread()) {
    ShowMessage(kind, text, cause);
    return;
  }
  if (abandoned_) return;
  // The box is shown on the window's thread; the job goes on after its OK,
  // as after a modal box. A box the window never shows breaks the promise.
  auto shown = std::make_shared<std::promise<void>>();
  std::future<void> closed = shown->get_future();
  QMetaObject::invokeMethod(
      this, [this, kind, text, cause, shown] {
        ShowMessage(kind, text, cause);
        shown->set_value();
      },
      Qt::QueuedConnection);
  shown.reset();
  while (closed.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (abandoned_) return;
}

void CQuorlinDlg::RunJob(JobWork work, std::function<void()> after) {
  if (busy()) return;
  bus_.stop().Reset();
  jobFailures_ = 0;
  afterJob_ = std::move(after);
  SetCommandsEnabled(false);
  Control<QLabel>(*this, IDC_STATUS)->setText(QString());
  worker_ = std::thread([this, work = std::move(work)] {
    Job job(&bus_.stop(), [this](const JobProgress& p) {
      const QString text = QStringLiteral("%1 (step %2 of %3)").arg(QString::fromStdString(p.text)).arg(p.step).arg(p.steps);
      QMetaObject::invokeMethod(
          this, [this, text] {
            // A stop's own note stays until the job has ended.
            if (!bus_.stop().requested()) Control<QLabel>(*this, IDC_STATUS)->setText(text);
          },
          Qt::QueuedConnection);
    });
    const std::string result = work(job);
    QMetaObject::invokeMethod(this, [this, result] { FinishJob(result); }, Qt::QueuedConnection);
  });
}

void CQuorlinDlg::FinishJob(const std::string& result) {
  if (worker_.joinable()) worker_.join();
  Control<QLabel>(*this, IDC_STATUS)->setText(QString::fromStdString(result));
  SetCommandsEnabled(true);
  if (afterJob_ && !bus_.stop().requested()) afterJob_();
  afterJob_ = nullptr;
  emit jobFinished();
  if (closeWhenDone_) QDialog::done(*std::exchange(closeWhenDone_, std::nullopt));
}

void CQuorlinDlg::SetCommandsEnabled(bool enabled) {
  static constexpr int kCommands[] = {IDC_GET_SETTINGS, IDC_GENERIC_TEST, IDC_INIT,
                                      IDC_PRESET,       IDC_GENERIC_TEST2, IDC_READ4_SPARAMS};
  if (!enabled) {
    // Only what was enabled comes back: the test buttons stay as they were made.
    disabledForJob_.clear();
    for (const int id : kCommands) {
      QWidget* w = FindControl(*this, id);
      if (w && w->isEnabled()) {
        w->setEnabled(false);
        disabledForJob_.push_back(id);
      }
    }
  } else {
    for (const int id : disabledForJob_)
      if (QWidget* w = FindControl(*this, id)) w->setEnabled(true);
    disabledForJob_.clear();
  }
  FindControl(*this, IDC_STOP)->setEnabled(!enabled);
}

std::string CQuorlinDlg::Outcome(const char* command) const {
  if (bus_.stop().requested()) return std::string(command) + " stopped";
  if (jobFailures_ > 0) return std::string(command) + " failed: see the messages";
  return std::string(command) + " done";
}

void CQuorlinDlg::Stop() {
  if (!busy() || bus_.stop().requested()) return;
  bus_.stop().Request();
  Control<QLabel>(*this, IDC_STATUS)
      ->setText(bus_.wakeable() ? QStringLiteral("stopping...") : QStringLiteral("stopping after the current bus call"));
}

void CQuorlinDlg::WaitForJob() {
  if (!busy()) return;
  QEventLoop loop;
  connect(this, &CQuorlinDlg::jobFinished, &loop, &QEventLoop::quit);
  loop.exec();
}

QString CQuorlinDlg::statusText() const { return Control<QLabel>(*this, IDC_STATUS)->text(); }

void CQuorlinDlg::done(int result) {
  if (!busy()) {
    QDialog::done(result);
    return;
  }
  closeWhenDone_ = result;
  Stop();
}

void CQuorlinDlg::keyPressEvent(QKeyEvent* event) {
  if (busy() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    Stop();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool CQuorlinDlg::UpdateData(bool save) {
  auto* address = Control<QLineEdit>(*this, IDC_GPIB_ADDR);
  auto* info = Control<QLineEdit>(*this, IDC_USER_INFO);
  auto* display = Control<QCheckBox>(*this, IDC_DISPLAY_SETTINGS);
  auto* form5 = Control<QCheckBox>(*this, IDC_USE_FORM5);
  if (!save) {
    address->setText(QString::number(gpibAddress));
    info->setText(QString::fromStdString(userInfo));
    display->setChecked(displaySettings != 0);
    form5->setChecked(useForm5 != 0);
    return true;
  }
  const std::optional<std::int32_t> parsed = ParseInteger(address->text());
  if (!parsed) {
    ShowMessage(MessageKind::kFailure, kEnterAnInteger, {});
    address->setFocus();
    address->selectAll();
    return false;
  }
  gpibAddress = *parsed;
  userInfo = info->text().toStdString();
  displaySettings = display->isChecked() ? 1 : 0;
  useForm5 = form5->isChecked() ? 1 : 0;
  return true;
}

RememberedSettings CQuorlinDlg::Remembered() const {
  RememberedSettings r;
  r.gpibAddress = ParseInteger(Control<QLineEdit>(*this, IDC_GPIB_ADDR)->text()).value_or(gpibAddress);
  r.userInfo = Control<QLineEdit>(*this, IDC_USER_INFO)->text().toStdString();
  r.displaySettings = Control<QCheckBox>(*this, IDC_DISPLAY_SETTINGS)->isChecked();
  r.useForm5 = Control<QCheckBox>(*this, IDC_USE_FORM5)->isChecked();
  r.saveFolder = saveFolder_;
  r.bus = busString_;
  return r;
}

void CQuorlinDlg::Restore(const RememberedSettings& r) {
  gpibAddress = r.gpibAddress;
  userInfo = r.userInfo;
  displaySettings = r.displaySettings ? 1 : 0;
  useForm5 = r.useForm5 ? 1 : 0;
  saveFolder_ = r.saveFolder;
  busString_ = r.bus;
  UpdateData(false);
}

void CQuorlinDlg::ChooseBus() {
  if (busy()) return;
  QString label = QStringLiteral("Bus, as --bus takes it:");
  for (const BusScheme& scheme : BusSchemes())
    label += QStringLiteral("\n  ") + QString::fromUtf8(scheme.usage.data(), static_cast<qsizetype>(scheme.usage.size()));
  QString text = QString::fromStdString(busString_);
  for (;;) {
    bool ok = false;
    text = QInputDialog::getText(this, QStringLiteral("Bus"), label, QLineEdit::Normal, text, &ok);
    if (!ok) return;
    const std::string bus = text.trimmed().toStdString();
    std::string error;
    bool accepted = false;
    if (switchBus_) {
      accepted = switchBus_(bus, error);
    } else {
      accepted = MakeBus(bus, error) != nullptr;
    }
    if (accepted) {
      busString_ = bus;
      return;
    }
    // The text stays in the field to be mended.
    ShowMessage(MessageKind::kFailure, error, {});
  }
}

void CQuorlinDlg::accept() {
  if (UpdateData(true)) QDialog::accept();
}

void CQuorlinDlg::OnGetSettings() {
  if (busy()) return;
  UpdateData(true);
  analyzer.displaySettings = displaySettings != 0;
  RunJob([this, address = gpibAddress](Job& job) {
    ReadSettings(analyzer, address, &job);
    return Outcome("GetSettings");
  });
}

void CQuorlinDlg::OnInit() {
  if (busy()) return;
  UpdateData(true);
  RunJob([this, address = gpibAddress](Job& job) {
    OpenConnection(analyzer, address, &job);
    return Outcome("INIT");
  });
}

void CQuorlinDlg::OnPreset() {
  if (busy()) return;
  RunJob([this](Job& job) {
    PresetAnalyzer(analyzer, &job);
    return Outcome("PRESET");
  });
}

void CQuorlinDlg::OnDisplaySettings() {
  UpdateData(true);
  // A running job has its flag already; the next command copies it again.
  if (!busy()) analyzer.displaySettings = displaySettings != 0;
}

void CQuorlinDlg::OnRead4Sparams() {
  if (busy()) return;
  const Timestamp timestamp = LocalNow();
  const QString defaultName = QString::fromStdString(MakeDefaultS2pName(timestamp));
  const std::optional<QString> path =
      chooseSavePath_ ? chooseSavePath_(defaultName) : ChooseSavePathWithDialog(defaultName);
  if (!path) {
    ShowMessage(MessageKind::kFailure, kProblemOpeningFile, {});
    return;
  }
  saveFolder_ = QFileInfo(*path).absolutePath();
  // A file that cannot be written is found now, not after four sweeps.
  if (const int err = CheckWritable(QFile::encodeName(*path).toStdString()); err != 0) {
    ShowMessage(MessageKind::kFailure, "error opening file: " + path->toStdString() + ": " + ErrorText(err), {});
    return;
  }

  UpdateData(true);
  analyzer.displaySettings = displaySettings != 0;
  analyzer.useForm5 = useForm5 != 0;
  const std::string file = QFile::encodeName(*path).toStdString();
  auto saved = std::make_shared<SaveResult>(SaveResult::kNotMeasured);
  RunJob(
      [this, file, timestamp, saved, address = gpibAddress, info = userInfo](Job& job) {
        // After a stop the status line tells what became of the file, not a box.
        *saved = MeasureAndSaveS2p(analyzer, address, 1, file, timestamp, info,
                                   SilencedByStop(bus_.stop(), [this](MessageKind kind, const std::string& text,
                                                                      const std::string& cause) {
                                     Deliver(kind, text, cause);
                                   }),
                                   &job);
        switch (*saved) {
          case SaveResult::kWritten: return "wrote " + file + " (" + std::to_string(analyzer.numPoints) + " points)";
          case SaveResult::kCancelled: return std::string(kMeasurementCancelled);
          case SaveResult::kNotMeasured: return std::string("measurement failed: no file written");
          case SaveResult::kWriteFailed: break;
        }
        return "error writing " + file;
      },
      [this, file, saved] {
        // The picture stands for a file on disk, so it follows only a filed measurement.
        if (*saved != SaveResult::kWritten) return;
        lastMeasurement_ = plot::PlotDataFromMeasurement(TwoPortDataOf(analyzer), file, userInfo);
        if (tracesWindow_) tracesWindow_->SetData(*lastMeasurement_);
      });
}

void CQuorlinDlg::ShowTraces() {
  if (!lastMeasurement_) {
    ShowMessage(MessageKind::kFailure, kNoMeasurementYet, {});
    return;
  }
  if (!tracesWindow_) {
    tracesWindow_ = new CTracesWindow(this);
    tracesWindow_->setAttribute(Qt::WA_DeleteOnClose);
  }
  tracesWindow_->SetData(*lastMeasurement_);
  tracesWindow_->show();
  tracesWindow_->raise();
}

void CQuorlinDlg::OnGenericTest() {
  if (busy()) return;
  UpdateData(true);
  analyzer.displaySettings = displaySettings != 0;
  auto report = std::make_shared<std::string>();
  RunJob(
      [this, report, address = gpibAddress](Job& job) {
        *report = PeakSweepReport(analyzer, address, 10, &job);
        return Outcome("GenericTest");
      },
      [this, report] { ShowMessage(MessageKind::kReport, *report, {}); });
}

void CQuorlinDlg::OnGenericTest2() {
  if (busy()) return;
  UpdateData(true);
  analyzer.displaySettings = displaySettings != 0;
  RunJob([this, address = gpibAddress](Job& job) {
    SwitchOnAveragingAndSmoothing(analyzer, address, &job);
    return Outcome("GenericTest2");
  });
}

void CQuorlinDlg::ShowAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CQuorlinDlg::FillWindowMenu(QMenu& menu) {
  menu.addAction(QStringLiteral("&Close"), this, &CQuorlinDlg::reject);
  menu.addSeparator();
  menu.addAction(aboutAction_);
  menu.addAction(QStringLiteral("Show &traces..."), this, &CQuorlinDlg::ShowTraces);
  // The analyzer is the job's while one runs.
  menu.addAction(QStringLiteral("&Bus..."), this, &CQuorlinDlg::ChooseBus)->setEnabled(!busy());
}

void CQuorlinDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  FillWindowMenu(menu);
  menu.exec(event->globalPos());
}

void CQuorlinDlg::ShowMessage(MessageKind kind, const std::string& text, const std::string& cause) {
  if (messageSink_) {
    messageSink_(kind, text, cause);
    return;
  }
  ArrowCursor arrow;
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppName), QString::fromStdString(text),
                  QMessageBox::Ok, this);
  // Text from the analyzer or a file is shown as it is, never taken for markup.
  box.setTextFormat(Qt::PlainText);
  // Below the fixed text, in the same box.
  if (!cause.empty()) box.setInformativeText(QString::fromStdString(cause));
  box.exec();
}

std::optional<QString> CQuorlinDlg::ChooseSavePathWithDialog(const QString& defaultName) {
  const QString folder = !saveFolder_.isEmpty() && QDir(saveFolder_).exists() ? saveFolder_ : QDir::currentPath();
  QFileDialog dialog(this, QString(), folder, QStringLiteral("S2P (s-parameter) (*.s2p)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The suffix goes on before the overwrite question, so that question names the real file.
  dialog.setDefaultSuffix(QStringLiteral("s2p"));
  dialog.selectFile(defaultName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

}  // namespace quorlin::ui
