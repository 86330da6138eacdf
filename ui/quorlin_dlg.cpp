#include "ui/quorlin_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QValidator>

#include <mutex>
#include <string_view>
#include <utility>

#include "app/bus_factory.h"
#include "app/live_sweeps.h"
#include "app/measurement.h"
#include "app/measurement_series.h"
#include "app/save_measurement.h"
#include "base/number_text.h"
#include "base/timestamp.h"
#include "base/whole_number.h"
#include "gpib/device_settings.h"
#include "plot/plot_caption.h"
#include "touchstone/s2p_writer.h"
#include "ui/about_dlg.h"
#include "ui/app_icon.h"
#include "ui/bus_dialog.h"
#include "ui/dialog_template.h"
#include "ui/options_group.h"
#include "ui/traces_panel.h"
#include "ui/wait_cursor.h"

namespace quorlin::ui {

// The newest live sweep, handed from the worker to the window: a sweep that
// comes while the window has not taken the last one replaces it, so a fast
// sweep never floods the window with redraws.
struct LiveMailbox {
  std::mutex mutex;
  std::optional<LiveSweep> latest;
  std::chrono::steady_clock::time_point at;
  bool posted = false;

  // Whether the window must be told (it is not yet).
  bool Put(const LiveSweep& sweep) {
    std::lock_guard lock(mutex);
    latest = sweep;
    at = std::chrono::steady_clock::now();
    return !std::exchange(posted, true);
  }
  std::optional<std::pair<LiveSweep, std::chrono::steady_clock::time_point>> Take() {
    std::lock_guard lock(mutex);
    posted = false;
    if (!latest) return std::nullopt;
    return std::pair{*std::exchange(latest, std::nullopt), at};
  }
};

namespace {

constexpr char kEnterAnInteger[] = "Enter an integer.";
constexpr char kEnterAnAddress[] = "Enter an integer between 0 and 30.";
constexpr char kProblemOpeningFile[] = "\tProblem\topening\tfile";
// Room round the bench tools, in pixels.
constexpr int kMargin = 6;
constexpr int kTracesMinHeight = 380;
constexpr QSize kTracesDefault{960, 620};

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

bool IsAddress(std::int32_t value) { return gpib::ValidPrimaryAddress(value); }

// The address field takes no number a GPIB bus has no address for: typing
// 99 or -1 is refused at the key. Text that is no number at all still goes
// in, and meets "Enter an integer." when a command takes it.
class AddressValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    const QString text = input.trimmed();
    if (text.isEmpty() || text == QLatin1String("+") || text == QLatin1String("-")) return Intermediate;
    QString digits = text;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) digits.remove(0, 1);
    const bool number = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
      return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!number) return Acceptable;
    const std::optional<std::int32_t> value = ParseInteger(text);
    return value && IsAddress(*value) ? Acceptable : Invalid;
  }
};

template <class T>
T* Control(const QWidget& dialog, int id) {
  return qobject_cast<T*>(FindControl(dialog, id));
}

// The address typed, when it is one; otherwise the one last taken.
int TypedAddress(const QWidget& dlg, int taken) {
  const std::optional<std::int32_t> typed = ParseInteger(Control<QLineEdit>(dlg, IDC_GPIB_ADDR)->text());
  return typed && IsAddress(*typed) ? *typed : taken;
}

std::string SparamName(int k) { return std::string(kSparamNames[static_cast<std::size_t>(k)]); }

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
               {IDC_GET_SETTINGS, IDC_GENERIC_TEST, IDC_INIT, IDC_PRESET, IDC_GENERIC_TEST2, IDC_READ4_SPARAMS,
                IDC_LIVE, IDC_BUS},
               {IDC_GPIB_ADDR, IDC_USER_INFO, IDC_DISPLAY_SETTINGS, IDC_USE_FORM5, IDC_LIVE_SPARAM, IDC_OPTIONS}},
              bus_, analyzer,
              [this](MessageKind kind, const std::string& text, const std::string& cause) {
                ShowMessage(kind, text, cause);
              }),
      analyzer(bus_, runner_.messages()) {
  BuildDialog(*this, kMainDialog);
  dialogSize_ = DialogSize(*this, kMainDialog);
  setWindowIcon(AppIcon());
  Control<QLineEdit>(*this, IDC_GPIB_ADDR)->setValidator(new AddressValidator(this));
  Control<QComboBox>(*this, IDC_LIVE_SPARAM)->setCurrentIndex(kS21);

  options_ = new COptionsGroup(this);
  options_->setObjectName(QStringLiteral("IDC_OPTIONS"));
  options_->setProperty(kControlIdProperty, IDC_OPTIONS);
  options_->SetFields({});
  options_->hide();
  panel_ = new CTracesPanel(this);
  panel_->setObjectName(QStringLiteral("IDC_TRACES"));
  panel_->setProperty(kControlIdProperty, IDC_TRACES);
  panel_->hide();
  connect(panel_, &CTracesPanel::closeRequested, this, [this] {
    // While a job runs Escape stops it, wherever the focus is.
    if (busy()) {
      Stop();
    } else {
      SetTracesShown(false);
    }
  });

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
  onClick(IDC_BUS, &CQuorlinDlg::ChooseBus);
  connect(Control<QPushButton>(*this, IDC_LIVE), &QPushButton::toggled, this, &CQuorlinDlg::OnLive);
  connect(Control<QPushButton>(*this, IDC_MORE_OPTIONS), &QPushButton::toggled, this, &CQuorlinDlg::SetOptionsShown);
  connect(Control<QCheckBox>(*this, IDC_SHOW_TRACES), &QCheckBox::toggled, this, &CQuorlinDlg::SetTracesShown);
  if (auto* box = Control<QCheckBox>(*this, IDC_DISPLAY_SETTINGS))
    connect(box, &QCheckBox::clicked, this, &CQuorlinDlg::OnDisplaySettings);
  connect(&runner_, &JobRunner::finished, this, [this] {
    // Live ends with its job, however it ended.
    auto* live = Control<QPushButton>(*this, IDC_LIVE);
    const QSignalBlocker quiet(live);
    live->setChecked(false);
    Control<QLabel>(*this, IDC_LIVE_RATE)->clear();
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
  // The validator keeps typed numbers in range; this catches text set otherwise.
  if (!parsed || !IsAddress(*parsed)) {
    ShowMessage(MessageKind::kFailure, parsed ? kEnterAnAddress : kEnterAnInteger, {});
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
  r.gpibAddress = TypedAddress(*this, gpibAddress);
  r.userInfo = Control<QLineEdit>(*this, IDC_USER_INFO)->text().toStdString();
  r.displaySettings = Control<QCheckBox>(*this, IDC_DISPLAY_SETTINGS)->isChecked();
  r.useForm5 = Control<QCheckBox>(*this, IDC_USE_FORM5)->isChecked();
  r.saveFolder = saveFolder_;
  r.bus = busString_;
  r.showTraces = tracesShown_;
  r.moreOptions = optionsShown_;
  r.tracesSize = tracesSize_;
  r.liveSparam = Control<QComboBox>(*this, IDC_LIVE_SPARAM)->currentIndex();
  r.options = options_->fields();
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
  Control<QComboBox>(*this, IDC_LIVE_SPARAM)->setCurrentIndex(r.liveSparam);
  options_->SetFields(r.options);
  tracesSize_ = r.tracesSize;
  Control<QPushButton>(*this, IDC_MORE_OPTIONS)->setChecked(r.moreOptions);
  Control<QCheckBox>(*this, IDC_SHOW_TRACES)->setChecked(r.showTraces);
  SetOptionsShown(r.moreOptions);
  SetTracesShown(r.showTraces);
  UpdateTitle();
}

void CQuorlinDlg::UpdateTitle() {
  // "prologix-tcp:10.0.0.5" reads "Quorlin: prologix-tcp 10.0.0.5".
  QString bus = QString::fromStdString(busString_);
  if (const qsizetype colon = bus.indexOf(QLatin1Char(':')); colon >= 0) bus[colon] = QLatin1Char(' ');
  setWindowTitle(bus.isEmpty() ? QString::fromUtf8(kMainDialog.caption)
                               : QString::fromUtf8(kMainDialog.caption) + QStringLiteral(": ") + bus);
}

void CQuorlinDlg::SetTracesShown(bool shown) {
  ShowPart(*Control<QCheckBox>(*this, IDC_SHOW_TRACES), tracesShown_, *panel_, shown);
}

void CQuorlinDlg::SetOptionsShown(bool shown) {
  ShowPart(*Control<QPushButton>(*this, IDC_MORE_OPTIONS), optionsShown_, *options_, shown);
}

void CQuorlinDlg::ShowPart(QAbstractButton& toggle, bool& state, QWidget& part, bool shown) {
  if (toggle.isChecked() != shown) {
    const QSignalBlocker quiet(&toggle);
    toggle.setChecked(shown);
  }
  if (state == shown) return;
  state = shown;
  part.setVisible(shown);
  LayOut();
}

void CQuorlinDlg::LayOut() {
  const int optionsHeight = optionsShown_ ? options_->sizeHint().height() + kMargin : 0;
  const int width = std::max(dialogSize_.width(), optionsShown_ ? options_->sizeHint().width() + 2 * kMargin : 0);
  const int fixedHeight = dialogSize_.height() + optionsHeight;
  if (!tracesShown_) {
    // The dialog's own size, as its controls were laid out for.
    setFixedSize(width, fixedHeight);
  } else {
    setMinimumSize(std::max(width, panel_->minimumSizeHint().width() + 2 * kMargin),
                   fixedHeight + kTracesMinHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize wanted = tracesSize_.isValid() ? tracesSize_ : kTracesDefault;
    resize(std::max(wanted.width(), minimumWidth()), std::max(wanted.height(), minimumHeight()));
  }
  if (optionsShown_)
    options_->setGeometry(kMargin, dialogSize_.height(), this->width() - 2 * kMargin, optionsHeight - kMargin);
  if (tracesShown_)
    panel_->setGeometry(kMargin, fixedHeight, this->width() - 2 * kMargin, height() - fixedHeight - kMargin);
}

void CQuorlinDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int fixedHeight = dialogSize_.height() + (optionsShown_ ? options_->sizeHint().height() + kMargin : 0);
  if (optionsShown_) options_->resize(width() - 2 * kMargin, options_->height());
  if (tracesShown_) {
    panel_->setGeometry(kMargin, fixedHeight, width() - 2 * kMargin, height() - fixedHeight - kMargin);
    tracesSize_ = size();
  }
}

void CQuorlinDlg::ChooseBus() {
  if (busy()) {
    // Live gives way to the chooser; a command does not.
    runner_.WhenFree([this] { ChooseBus(); });
    return;
  }
  // Without a switcher of its own the chooser checks the bus string by making the bus.
  CBusDialog chooser(
      this, busString_, TypedAddress(*this, gpibAddress), switchBus_,
      [this](const std::string& text) { ShowMessage(MessageKind::kFailure, text, {}); }, deviceRoots_);
  if (chooser.exec() != QDialog::Accepted) return;
  busString_ = chooser.bus();
  UpdateTitle();
}

void CQuorlinDlg::accept() {
  if (UpdateData(true)) QDialog::accept();
}

void CQuorlinDlg::RunWithFields(std::string command, FieldsWork work, std::function<void()> after) {
  if (!CanStartCommand()) return;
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
  if (!CanStartCommand()) return;
  // Refused before the save dialog: nothing is asked or sent for options the analyzer would not take.
  const Result<MeasureOptions> options = ParseOptionFields(options_->fields());
  if (!options) {
    ShowMessage(MessageKind::kFailure, options.failure().text, {});
    return;
  }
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
  request.plan.sweep = options->sweep;
  request.layout = options->layout;
  request.fullHeader = options->fullHeader;
  request.busName = busString_;
  const SeriesPlan series = options->series;
  const Result<void> writable = series.runs > 1 ? CheckSeriesPath(request) : CheckSavePath(request);
  if (!writable) {
    ShowMessage(MessageKind::kFailure, writable.failure().text, {});
    return;
  }

  RunWithFields("Read4Sparams", [this, request, series](const Fields& fields, JobContext& c) mutable {
    request.address = fields.gpibAddress;
    request.userInfo = fields.userInfo;
    request.plan.format = TraceFormatOf(fields.useForm5);
    request.plan.report = ReportOf(fields);
    // The picture stands for a file on disk, so it follows only a filed measurement.
    const auto filed = [this, &c, userInfo = request.userInfo](const SaveOutcome& saved) {
      if (!saved.measurement) return;
      c.onWindow([this, measurement = *saved.measurement, caption = plot::MeasurementCaption(saved.path, userInfo)] {
        ShowFiled(measurement, caption);
      });
    };
    if (series.runs == 1) {
      // After a stop the status line tells what became of the file, not a box.
      const SaveOutcome saved = MeasureAndSaveS2p(c.analyzer, request, c.messages, &c.job);
      c.result = saved.line;
      filed(saved);
      return;
    }
    // Each run a job of its own; the series names the run in its steps and
    // counts the interval down.
    std::optional<Job> runJob;
    const SeriesOutcome outcome = MeasureSeries(
        c.analyzer, request, series, RealSeriesClock(c.stop), c.stop, c.messages,
        [&c, &runJob](int) {
          runJob.emplace(&c.stop, c.progress, c.clock);
          return &*runJob;
        },
        filed);
    c.result = outcome.stopped ? outcome.StoppedLine()
                               : std::to_string(outcome.written) + " of " + std::to_string(outcome.runs) +
                                     " files written";
  });
}

void CQuorlinDlg::ShowFiled(TwoPort measurement, plot::PlotCaption caption) {
  panel_->SetData(std::move(measurement), std::move(caption));
}

void CQuorlinDlg::ShowTraces() {
  SetTracesShown(true);
  raise();
}

void CQuorlinDlg::OnLive(bool on) {
  auto* live = Control<QPushButton>(*this, IDC_LIVE);
  if (!on) {
    if (runner_.yielding()) Stop();
    return;
  }
  const auto release = [live] {
    const QSignalBlocker quiet(live);
    live->setChecked(false);
  };
  if (busy()) {
    release();
    return;
  }
  const Result<MeasureOptions> options = ParseOptionFields(options_->fields());
  if (!options) {
    release();
    ShowMessage(MessageKind::kFailure, options.failure().text, {});
    return;
  }
  UpdateData(true);
  SetTracesShown(true);
  LivePlan plan;
  plan.sparam = Control<QComboBox>(*this, IDC_LIVE_SPARAM)->currentIndex();
  plan.format = TraceFormatOf(useForm5 != 0);
  plan.sweep = options->sweep;
  const int address = gpibAddress;
  auto mailbox = std::make_shared<LiveMailbox>();
  liveTimes_.clear();
  runner_.RunCommand(
      "Live",
      [this, plan, address, mailbox](JobContext& c) {
        (void)RunLiveSweeps(c.analyzer, address, plan, c.messages, &c.job, [this, &c, mailbox](const LiveSweep& s) {
          if (mailbox->Put(s)) c.onWindow([this, mailbox] { ShowLiveSweep(*mailbox); });
        });
      },
      {}, JobKind::kYielding);
}

void CQuorlinDlg::ShowLiveSweep(LiveMailbox& mailbox) {
  auto taken = mailbox.Take();
  if (!taken) return;
  auto& [sweep, at] = *taken;
  // The rate over the last second or so; over the last two sweeps when they come slower.
  liveTimes_.emplace_back(sweep.count, at);
  while (liveTimes_.size() > 2 && at - liveTimes_[1].second > std::chrono::seconds(1)) liveTimes_.pop_front();
  QString rate;
  if (liveTimes_.size() >= 2) {
    const double seconds = std::chrono::duration<double>(at - liveTimes_.front().second).count();
    if (seconds > 0) {
      std::string text;
      AppendFixed(text, (sweep.count - liveTimes_.front().first) / seconds, 1);
      rate = QString::fromStdString(text) + QStringLiteral(" sweeps/s");
    }
  }
  int sparam = kS11;
  for (int k = 0; k < kSparamCount; ++k)
    if (!sweep.trace.sparams[static_cast<std::size_t>(k)].empty()) sparam = k;
  const std::string name = SparamName(sparam);
  Control<QLabel>(*this, IDC_LIVE_RATE)->setText(rate);
  // The caption stays as it is from sweep to sweep, so only the curves are redrawn.
  panel_->SetData(std::move(sweep.trace), {"Live " + name, {}});
  runner_.ShowProgress(QString::fromStdString("Live " + name + ": sweep " + std::to_string(sweep.count)));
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
  // The analyzer is the job's while one runs; Live gives way.
  menu.addAction(QStringLiteral("&Bus..."), this, &CQuorlinDlg::ChooseBus)->setEnabled(CanStartCommand());
  menu.addSeparator();
  menu.addAction(QStringLiteral("Save state and calibration..."), this, &CQuorlinDlg::SaveStateBackup)
      ->setEnabled(CanStartCommand());
  menu.addAction(QStringLiteral("Restore state and calibration..."), this, &CQuorlinDlg::RestoreStateBackup)
      ->setEnabled(CanStartCommand());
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
