#include "ui/quorlin_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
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

#include "app/bus_factory.h"
#include "app/measurement.h"
#include "base/whole_number.h"
#include "plot/plot_measurement.h"
#include "touchstone/file_replace.h"
#include "touchstone/s2p_writer.h"
#include "app/save_measurement.h"
#include "touchstone/timestamp.h"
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

CQuorlinDlg::CQuorlinDlg(gpib::Bus& bus, QWidget* parent)
    : QDialog(parent), analyzer(bus, [this](MessageKind kind, const std::string& text, const std::string& cause) {
        ShowMessage(kind, text, cause);
      }) {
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

CQuorlinDlg::~CQuorlinDlg() = default;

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
  QString label = QStringLiteral("Bus, as --bus takes it:");
  for (const gpib::BusScheme& scheme : gpib::BusSchemes())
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
      accepted = gpib::MakeBus(bus, error) != nullptr;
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
  UpdateData(true);
  analyzer.displaySettings = displaySettings != 0;
  WaitCursor wait;
  ReadSettings(analyzer, gpibAddress);
}

void CQuorlinDlg::OnInit() {
  UpdateData(true);
  WaitCursor wait;
  analyzer.Initialize(gpibAddress);
}

void CQuorlinDlg::OnPreset() {
  WaitCursor wait;
  analyzer.Preset();
}

void CQuorlinDlg::OnDisplaySettings() {
  UpdateData(true);
  analyzer.displaySettings = displaySettings != 0;
}

void CQuorlinDlg::OnRead4Sparams() {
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
  SaveResult saved = SaveResult::kNotMeasured;
  {
    WaitCursor wait;
    saved = MeasureAndSaveS2p(analyzer, gpibAddress, 1, QFile::encodeName(*path).toStdString(), timestamp, userInfo,
                              [this](MessageKind kind, const std::string& text, const std::string& cause) {
                                ShowMessage(kind, text, cause);
                              });
  }
  // The picture stands for a file on disk, so it follows only a filed measurement.
  if (saved != SaveResult::kWritten) return;
  lastMeasurement_ = plot::PlotDataFromMeasurement(TwoPortDataOf(analyzer), QFile::encodeName(*path).toStdString(), userInfo);
  if (tracesWindow_) tracesWindow_->SetData(*lastMeasurement_);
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
  UpdateData(true);
  analyzer.displaySettings = displaySettings != 0;
  std::string report;
  {
    WaitCursor wait;
    report = PeakSweepReport(analyzer, gpibAddress, 10);
  }
  ShowMessage(MessageKind::kReport, report, {});
}

void CQuorlinDlg::OnGenericTest2() {
  UpdateData(true);
  analyzer.displaySettings = displaySettings != 0;
  WaitCursor wait;
  SwitchOnAveragingAndSmoothing(analyzer, gpibAddress);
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
  menu.addAction(QStringLiteral("&Bus..."), this, &CQuorlinDlg::ChooseBus);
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
