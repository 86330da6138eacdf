/*
 * Runs a command's work on a std::thread and brings its progress, messages and end back to the
 * window as calls queued for the window's thread. worker_ doubles as the busy state: RunCommand
 * fills it after the stop signal, the controls and the clock are set up, and Finish or Abandon
 * empties it by joining. Finish then restores the controls, runs after_, emits finished and last
 * starts what WhenFree left in pending_.
 */
#include "ui/job_runner.h"

#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "ui/dialog_template.h"

namespace quorlin::ui {

namespace {

// How often the time taken is brought up to date.
constexpr int kTickMs = 250;

// "42 s", "3 min 5 s".
QString Duration(std::int64_t seconds) {
  // Minutes are not carried into hours: 3725 gives "62 min 5 s".
  if (seconds < 60) return QStringLiteral("%1 s").arg(seconds);
  return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

}  // namespace

// Members are initialised in the order of their declaration, and messages_ reads bus_, so bus_
// must stay declared before it.
JobRunner::JobRunner(QWidget& window, JobControls controls, gpib::CancelBus& bus, CNetworkAnalyzer& analyzer,
                     Show show)
    : window_(window),
      controls_(std::move(controls)),
      bus_(bus),
      analyzer_(analyzer),
      show_(std::move(show)),
      messages_(SilencedByStop(bus_.stop(), [this](MessageKind kind, const std::string& text,
                                                   const std::string& cause) { Deliver(kind, text, cause); })),
      ticker_(MakeThreadTicker()) {
  refresh_.setInterval(kTickMs);
  connect(&refresh_, &QTimer::timeout, this, &JobRunner::Refresh);
}

// Destroying a std::thread that is still joinable ends the process, so the worker has to be joined
// here.
JobRunner::~JobRunner() { Abandon(); }

void JobRunner::Abandon() {
  pending_ = nullptr;
  if (!worker_.joinable()) return;
  // Nobody will answer a message now: the job ends without waiting for one.
  abandoned_ = true;
  bus_.stop().Request();
  // The join blocks the window's thread, so no queued message can be shown any more. With
  // abandoned_ set beforehand, a worker waiting in Deliver leaves its loop; otherwise the two
  // threads would wait for each other.
  worker_.join();
}

void JobRunner::Deliver(MessageKind kind, const std::string& text, const std::string& cause) {
  if (kind == MessageKind::kFailure) ++failures_;
  // Queueing a message to the own thread and then waiting for it would never end, so it is shown
  // directly.
  if (QThread::currentThread() == thread()) {
    show_(kind, text, cause);
    return;
  }
  if (abandoned_) return;
  // The message is shown on the window's thread; the job goes on after it is
  // closed, as after a modal box. A message the window never shows breaks the promise.
  auto shown = std::make_shared<std::promise<void>>();
  std::future<void> closed = shown->get_future();
  QMetaObject::invokeMethod(
      this, [this, kind, text, cause, shown] {
        if (!abandoned_) show_(kind, text, cause);
        shown->set_value();
      },
      Qt::QueuedConnection);
  // Leaves the queued call as the only owner of the promise. If that call is discarded unrun, the
  // promise dies with it and the future turns ready, which ends the loop below; get() is not
  // called, so nothing throws.
  shown.reset();
  while (closed.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (abandoned_) return;
}

bool JobRunner::WhenFree(std::function<void()> next) {
  if (!busy()) {
    next();
    return true;
  }
  if (kind_ != JobKind::kYielding) return false;
  // A later call replaces the one already waiting: of two commands started while Live is stopping,
  // the second runs.
  pending_ = std::move(next);
  if (!bus_.stop().requested()) {
    bus_.stop().Request();
    SetStatus(QStringLiteral("stopping Live..."), false);
  }
  return true;
}

bool JobRunner::RunCommand(std::string name, Work work, std::function<void()> after, JobKind kind) {
  if (busy()) {
    if (kind_ != JobKind::kYielding) return false;
    return WhenFree([this, name = std::move(name), work = std::move(work), after = std::move(after), kind]() mutable {
      RunCommand(std::move(name), std::move(work), std::move(after), kind);
    });
  }
  // The last job's stop request stays set until here because Outcome and Finish still read it. It
  // must be cleared before the thread starts, or the new job would begin as a stopped one.
  bus_.stop().Reset();
  failures_ = 0;
  kind_ = kind;
  after_ = std::move(after);
  // Lock reads kind_ to choose which controls to disable, so kind_ is set first.
  Lock(true);
  clock_.start();
  refresh_.start();
  SetStatus(QString(), true);
  // Finish is queued for this same thread, so it cannot run before worker_ has been assigned.
  worker_ = std::thread([this, name = std::move(name), work = std::move(work)] {
    // Called from the ticker's thread as well during a countdown: it only posts.
    const ProgressSink progress = [this](const JobProgress& p) {
      const QString line = QString::fromStdString(ProgressText(p));
      const QString text =
          p.steps > 0 ? QStringLiteral("%1 (step %2 of %3)").arg(line).arg(p.step).arg(p.steps) : line;
      QMetaObject::invokeMethod(this, [this, text] { ShowProgress(text); }, Qt::QueuedConnection);
    };
    const std::function<void(std::function<void()>)> onWindow = [this](std::function<void()> fn) {
      if (!abandoned_) QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    };
    const JobClock clock{{}, ticker_};
    Job job(&bus_.stop(), progress, clock);
    // The context refers to locals of this thread function, so work must not keep it after
    // returning.
    JobContext context{analyzer_, job, messages_, bus_.stop(), progress, clock, onWindow, {}};
    work(context);
    const std::string result = context.result.empty() ? Outcome(name) : context.result;
    QMetaObject::invokeMethod(this, [this, result] { Finish(result); }, Qt::QueuedConnection);
  });
  return true;
}

// A line posted by the ticker can arrive after Finish; the busy() test keeps it from overwriting
// the result.
void JobRunner::ShowProgress(const QString& text) {
  // A stop's own note stays until the job has ended.
  if (busy() && !bus_.stop().requested() && !bus_.stop().waiting()) SetStatus(text, true);
}

void JobRunner::Finish(const std::string& result) {
  // Abandon may have joined the worker while this call was still queued, and a second join would
  // throw.
  if (worker_.joinable()) worker_.join();
  refresh_.stop();
  SetStatus(QString::fromStdString(result), false);
  Lock(false);
  if (after_ && !bus_.stop().requested()) after_();
  after_ = nullptr;
  emit finished();
  // A command that waited for a yielding job to give way starts now.
  if (pending_) std::exchange(pending_, nullptr)();
}

// pending_ is cleared before the early return, so a Stop pressed while Live is already stopping
// still drops the waiting command.
void JobRunner::Stop() {
  pending_ = nullptr;
  if (!busy() || bus_.stop().requested() || bus_.stop().waiting()) return;
  bus_.stop().Request();
  SetStatus(bus_.wakeable() ? QStringLiteral("stopping...") : QStringLiteral("stopping after the current bus call"),
            false);
}

// finished is emitted before Finish starts pending_, but quit takes effect only once Finish has
// returned. By then the next job is busy and the loop goes round again.
void JobRunner::WaitForJob() {
  while (busy()) {
    QEventLoop loop;
    connect(this, &JobRunner::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void JobRunner::SetStatus(const QString& text, bool counting) {
  status_ = text;
  counting_ = counting;
  Refresh();
}

QString JobRunner::Timing() const {
  if (!counting_ || !busy()) return {};
  // Whole seconds, cut off: 999 ms shows nothing, 61500 ms gives ", 1 min 1 s".
  const std::int64_t elapsed = clock_.elapsed() / 1000;
  if (elapsed < 1) return {};
  return QStringLiteral(", ") + Duration(elapsed);
}

void JobRunner::Refresh() {
  if (auto* label = qobject_cast<QLabel*>(FindControl(window_, controls_.status)))
    label->setText(status_.isEmpty() ? status_ : status_ + Timing());
}

void JobRunner::Lock(bool locked) {
  if (locked) {
    // Only what was enabled comes back: the test buttons stay as they were made.
    disabledForJob_.clear();
    // Read before the loop below, since disabling the focused widget moves the focus away.
    focusBeforeJob_ = window_.focusWidget();
    std::vector<int> ids = controls_.fields;
    if (kind_ != JobKind::kYielding) ids.insert(ids.end(), controls_.commands.begin(), controls_.commands.end());
    for (const int id : ids) {
      QWidget* w = FindControl(window_, id);
      if (w && w->isEnabled()) {
        w->setEnabled(false);
        disabledForJob_.push_back(id);
      }
    }
  } else {
    bool focusLocked = false;
    for (const int id : disabledForJob_) {
      QWidget* w = FindControl(window_, id);
      if (!w) continue;
      w->setEnabled(true);
      focusLocked = focusLocked || w == focusBeforeJob_;
    }
    disabledForJob_.clear();
    // Locking took the focus from where the user left it: it goes back.
    if (focusLocked && focusBeforeJob_) focusBeforeJob_->setFocus();
    focusBeforeJob_ = nullptr;
  }
  if (QWidget* stop = FindControl(window_, controls_.stop)) stop->setEnabled(locked);
}

// A stop outranks failures: a job with two failures that is then stopped reads "stopped".
std::string JobRunner::Outcome(const std::string& name) const {
  if (bus_.stop().requested()) return name + " stopped";
  if (failures_ > 0) return name + " failed: see the messages";
  return name + " done";
}

}  // namespace quorlin::ui
