#include "ui/quorlin_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <string_view>
#include <utility>

#include "app/bus_factory.h"
#include "app/measurement.h"
#include "base/file_replace.h"
#include "base/timestamp.h"
#include "base/whole_number.h"
#include "app/save_measurement.h"
#include "base/timestamp.h"
#include "plot/plot_caption.h"
#include "touchstone/s2p_writer.h"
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
      runner_(*this,
              {IDC_STATUS,
               IDC_STOP,
               {IDC_GET_SETTINGS, IDC_GENERIC_TEST, IDC_INIT, IDC_PRESET, IDC_GENERIC_TEST2, IDC_READ4_SPARAMS}},
              bus_, analyzer,
              [this](MessageKind kind, const std::string& text, const std::string& cause) {
                ShowMessage(kind, text, cause);
              }),
      analyzer(bus_, runner_.messages()) {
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
  connect(&runner_, &JobRunner::finished, this, [this] {
    if (closeWhenDone_) QDialog::done(*std::exchange(closeWhenDone_, std::nullopt));
  });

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

// The job uses the analyzer, which goes before the runner does.
CQuorlinDlg::~CQuorlinDlg() { runner_.Abandon(); }

void CQuorlinDlg::Stop() { runner_.Stop(); }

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
    Result<void> accepted = Ok();
    if (switchBus_) {
      accepted = switchBus_(bus);
    } else if (Result<std::unique_ptr<gpib::Bus>> made = MakeBus(bus); !made) {
      accepted = made.failure();
    }
    if (accepted) {
      busString_ = bus;
      return;
    }
    // The text stays in the field to be mended.
    ShowMessage(MessageKind::kFailure, accepted.failure().text, {});
  }
}

void CQuorlinDlg::accept() {
  if (UpdateData(true)) QDialog::accept();
}

void CQuorlinDlg::RunWithFields(std::string command, FieldsWork work, std::function<void()> after) {
  if (busy()) return;
  UpdateData(true);
  const Fields fields{gpibAddress, userInfo, displaySettings != 0, useForm5 != 0};
  runner_.RunCommand(
      std::move(command), [fields, work = std::move(work)](JobContext& context) { work(fields, context); },
      std::move(after));
}

void CQuorlinDlg::OnGetSettings() {
  RunWithFields("GetSettings", [](const Fields& fields, JobContext& c) {
    (void)ReadSettings(c.analyzer, fields.gpibAddress, ReportOf(fields), c.messages, &c.job);
  });
}

void CQuorlinDlg::OnInit() {
  RunWithFields("INIT",
                [](const Fields& fields, JobContext& c) { (void)OpenConnection(c.analyzer, fields.gpibAddress, &c.job); });
}

void CQuorlinDlg::OnPreset() {
  runner_.RunCommand("PRESET", [](JobContext& c) { PresetAnalyzer(c.analyzer, &c.job); });
}

void CQuorlinDlg::OnDisplaySettings() {
  // A running job has its copy of the fields; the next command takes the new choice.
  UpdateData(true);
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
  SaveRequest request;
  request.path = QFile::encodeName(*path).toStdString();
  request.timestamp = timestamp;
  if (const Result<void> writable = CheckSavePath(request); !writable) {
    ShowMessage(MessageKind::kFailure, writable.failure().text, {});
    return;
  }

  // The picture stands for a file on disk, so it follows only a filed measurement.
  auto filed = std::make_shared<std::optional<std::pair<TwoPort, plot::PlotCaption>>>();
  RunWithFields(
      "Read4Sparams",
      [request, filed](const Fields& fields, JobContext& c) mutable {
        request.address = fields.gpibAddress;
        request.userInfo = fields.userInfo;
        request.plan.format = TraceFormatOf(fields.useForm5);
        request.plan.report = ReportOf(fields);
        // After a stop the status line tells what became of the file, not a box.
        SaveOutcome saved = MeasureAndSaveS2p(c.analyzer, request, c.messages, &c.job);
        c.result = saved.line;
        if (saved.measurement)
          *filed = {std::move(*saved.measurement), plot::MeasurementCaption(saved.path, request.userInfo)};
      },
      [this, filed] {
        if (!*filed) return;
        lastMeasurement_ = std::move((*filed)->first);
        lastCaption_ = std::move((*filed)->second);
        if (tracesWindow_) tracesWindow_->SetData(*lastMeasurement_, lastCaption_);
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
  tracesWindow_->SetData(*lastMeasurement_, lastCaption_);
  tracesWindow_->show();
  tracesWindow_->raise();
}

void CQuorlinDlg::OnGenericTest() {
  auto report = std::make_shared<std::string>();
  RunWithFields(
      "GenericTest",
      [report](const Fields& fields, JobContext& c) {
        PeakSweepPlan plan;
        // This command chooses no layout of its own: "Use Form5" as it stands.
        plan.format = TraceFormatOf(fields.useForm5);
        plan.report = ReportOf(fields);
        *report = PeakSweepReport(c.analyzer, fields.gpibAddress, plan, c.messages, &c.job);
      },
      [this, report] {
        // A command that ended before its sweeps has told why already.
        if (!report->empty()) ShowMessage(MessageKind::kReport, *report, {});
      });
}

void CQuorlinDlg::OnGenericTest2() {
  RunWithFields("GenericTest2", [](const Fields& fields, JobContext& c) {
    SwitchOnAveragingAndSmoothing(c.analyzer, fields.gpibAddress, &c.job);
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
  menu.addSeparator();
  menu.addAction(QStringLiteral("Save state and calibration..."), this, &CQuorlinDlg::SaveStateBackup)
      ->setEnabled(!busy());
  menu.addAction(QStringLiteral("Restore state and calibration..."), this, &CQuorlinDlg::RestoreStateBackup)
      ->setEnabled(!busy());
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
