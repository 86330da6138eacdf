/*
 * Lets the user settle on a bus string, whether picked from a list, found by a gateway look-up or
 * typed. The text field is where these ways meet: bus() reads it, and both the test and OK work
 * from what it returns. The test and the look-up run one at a time on a worker thread through
 * RunAside, which hands the result back to the dialog's thread. Finish() has to end that thread
 * before the dialog closes or is destroyed.
 */
#include "ui/bus_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

#include "app/bus_check.h"
#include "app/bus_factory.h"
#include "gpib/cancel_bus.h"
#include "gpib/timeout.h"
#include "ui/app_icon.h"

namespace quorlin::ui {

namespace {

// A test asks one identification: an answer takes well below this, and a
// wrong address or a dead link should not hold the dialog for the bus's 30 s.
constexpr int kTestTimeoutCode = 12;  // T3s
// The time limit handed to FindVxi11Gateway.
constexpr std::chrono::milliseconds kLookUpWait{3000};
// Holds the bare bus string of a row, whose visible text also carries the description.
constexpr int kBusRole = Qt::UserRole;

QString FromStd(const std::string& s) { return QString::fromStdString(s); }

// Puts the cause, when there is one, on a second line.
QString Described(const Failure& failure) {
  return failure.cause.empty() ? FromStd(failure.text) : FromStd(failure.text + "\n" + failure.cause);
}

}  // namespace

CBusDialog::CBusDialog(QWidget* parent, const std::string& current, int address, Accept taken, Refusal refusal,
                       const DeviceRoots& roots)
    : QDialog(parent), address_(address), accept_(std::move(taken)), refusal_(std::move(refusal)) {
  setWindowTitle(QStringLiteral("Bus"));
  setWindowIcon(AppIcon());
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("IDC_BUS_LIST"));
  for (const FoundBus& found : FindLocalBuses(roots)) AddFound(found);
  host_ = new QLineEdit(this);
  host_->setObjectName(QStringLiteral("IDC_BUS_HOST"));
  host_->setPlaceholderText(QStringLiteral("host of a VXI-11 gateway"));
  lookUp_ = new QPushButton(QStringLiteral("Look up"), this);
  lookUp_->setObjectName(QStringLiteral("IDC_BUS_LOOKUP"));
  text_ = new QLineEdit(FromStd(current), this);
  text_->setObjectName(QStringLiteral("IDC_BUS_TEXT"));
  test_ = new QPushButton(QStringLiteral("Test"), this);
  test_->setObjectName(QStringLiteral("IDC_BUS_TEST"));
  result_ = new QLabel(this);
  result_->setObjectName(QStringLiteral("IDC_BUS_RESULT"));
  // An analyzer's answer or an error text is shown literally, not read as rich text.
  result_->setTextFormat(Qt::PlainText);
  result_->setWordWrap(true);
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QString usage = QStringLiteral("Bus strings, as --bus takes them:");
  for (const BusScheme& scheme : BusSchemes()) {
    // The simulator's options are its faults, for tests: the chooser names the simulator alone.
    const std::string_view shown = scheme.name == "sim" ? scheme.name : scheme.usage;
    usage += QStringLiteral("\n  ") + QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
  }
  auto* help = new QLabel(usage, this);
  help->setObjectName(QStringLiteral("IDC_BUS_USAGE"));
  help->setTextFormat(Qt::PlainText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // An auto-default button takes over Return when it gains focus; neither of these should.
  for (QPushButton* b : {lookUp_, test_}) b->setAutoDefault(false);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("VXI-11"), this), 0, 0);
  grid->addWidget(host_, 0, 1);
  grid->addWidget(lookUp_, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Bus"), this), 1, 0);
  grid->addWidget(text_, 1, 1);
  grid->addWidget(test_, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Found on this machine:"), this));
  layout->addWidget(list_, 1);
  layout->addLayout(grid);
  layout->addWidget(result_);
  layout->addWidget(help);
  layout->addWidget(buttons);

  // Connected after the widgets exist, since the handler writes to text_. The item is null when
  // the list loses its current row, and a row that is not available leaves the text as it was.
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item && (item->flags() & Qt::ItemIsEnabled)) text_->setText(item->data(kBusRole).toString());
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (item->flags() & Qt::ItemIsEnabled) accept();
  });
  connect(lookUp_, &QPushButton::clicked, this, &CBusDialog::LookUpGateway);
  connect(host_, &QLineEdit::returnPressed, this, &CBusDialog::LookUpGateway);
  connect(test_, &QPushButton::clicked, this, &CBusDialog::Test);
  connect(buttons, &QDialogButtonBox::accepted, this, &CBusDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CBusDialog::reject);
  resize(560, 420);
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined before
// the members go.
CBusDialog::~CBusDialog() { Finish(); }

// Asks the worker to stop and waits for it. Does nothing without a worker, so closing and then
// destroying the dialog may both call it. The join blocks the dialog's thread until the work
// returns: a test is given stop_ to cut it short, while a look-up runs to its own time limit.
void CBusDialog::Finish() {
  if (!worker_.joinable()) return;
  stop_.Request();
  worker_.join();
}

std::string CBusDialog::bus() const { return text_->text().trimmed().toStdString(); }

QString CBusDialog::testResult() const { return result_->text(); }

// A bus that is not available stays visible but greyed, and cannot be selected. The list owns the
// item.
void CBusDialog::AddFound(const FoundBus& found) {
  auto* item = new QListWidgetItem(FromStd(found.bus + "  \u2014  " + found.description), list_);
  item->setData(kBusRole, FromStd(found.bus));
  if (!found.available) item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
}

// Drops the request when a worker is still joinable. work runs off the dialog's thread and must
// not touch widgets; it returns text, and done puts it on screen.
void CBusDialog::RunAside(std::function<QString()> work, std::function<void(const QString&)> done) {
  if (worker_.joinable()) return;
  // Clears a stop left by an earlier Finish(), which would otherwise cancel the new work at once.
  stop_.Reset();
  done_ = std::move(done);
  for (QPushButton* b : {lookUp_, test_}) b->setEnabled(false);
  worker_ = std::thread([this, work = std::move(work)] {
    const QString text = work();
    // Queued to the dialog's own thread, where widgets may be touched and the worker can be
    // joined. Qt discards the call if the dialog is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
          // Finish may have joined it already (the dialog closing).
          if (worker_.joinable()) worker_.join();
          for (QPushButton* b : {lookUp_, test_}) b->setEnabled(true);
          // Emptied before it is called, so a callback that starts new work does not have its
          // successor wiped.
          if (done_) std::exchange(done_, nullptr)(text);
        },
        Qt::QueuedConnection);
  });
}

void CBusDialog::Test() {
  const std::string bus = this->bus();
  // Made on the dialog's thread, so a string that MakeBus refuses is reported without starting a
  // worker.
  Result<std::unique_ptr<gpib::Bus>> made = MakeBus(bus);
  if (!made) {
    result_->setText(FromStd(made.failure().text));
    return;
  }
  result_->setText(QStringLiteral("testing %1 at address %2...").arg(FromStd(bus)).arg(address_));
  // std::function needs a copyable callable, which a captured unique_ptr would prevent.
  std::shared_ptr<gpib::Bus> transport = std::move(*made);
  const int address = address_;
  RunAside(
      [this, transport, address] {
        // A closing dialog wakes the test where the bus can be woken.
        gpib::CancelBus cancel(*transport, stop_);
        const Result<std::string> answer = IdentifyAt(cancel, address, kTestTimeoutCode);
        return answer ? QStringLiteral("address %1 answers: %2").arg(address).arg(FromStd(*answer))
                      : Described(answer.failure());
      },
      [this](const QString& text) { result_->setText(text); });
}

void CBusDialog::LookUpGateway() {
  const std::string host = host_->text().trimmed().toStdString();
  if (host.empty()) return;
  result_->setText(QStringLiteral("asking the portmapper on %1...").arg(FromStd(host)));
  // The work can return just a string, so the full result travels in this shared object. The
  // worker writes it and is joined before done reads it, so no lock is needed.
  auto found = std::make_shared<Result<FoundBus>>(Failure{"not asked"});
  RunAside(
      [host, found] {
        *found = FindVxi11Gateway(host, kLookUpWait);
        return QString();
      },
      [this, found](const QString&) {
        if (!*found) {
          result_->setText(FromStd(found->failure().text));
          return;
        }
        AddFound(**found);
        // The new row is the last one. Making it current lets the list's handler copy its bus
        // string into the text field.
        list_->setCurrentRow(list_->count() - 1);
        result_->setText(FromStd((*found)->bus + ": " + (*found)->description));
      });
}

// The accept_ callback decides when there is one; otherwise it is enough that MakeBus can make the
// bus, which is dropped again at once. A refusal returns before Finish(), so a running test goes
// on.
void CBusDialog::accept() {
  const std::string bus = this->bus();
  Result<void> taken = Ok();
  if (accept_) {
    taken = accept_(bus);
  } else if (Result<std::unique_ptr<gpib::Bus>> made = MakeBus(bus); !made) {
    taken = made.failure();
  }
  if (!taken) {
    // The text stays in the field to be mended.
    if (refusal_) refusal_(taken.failure().text);
    return;
  }
  Finish();
  QDialog::accept();
}

// Qt also comes here for Escape and the window's close button, so those end the worker too.
void CBusDialog::reject() {
  Finish();
  QDialog::reject();
}

}  // namespace quorlin::ui
