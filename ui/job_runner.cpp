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

JobRunner::JobRunner(QWidget& window, JobControls controls, gpib::CancelBus& bus, CNetworkAnalyzer& analyzer,
                     Show show)
    : window_(window),
      controls_(std::move(controls)),
      bus_(bus),
      analyzer_(analyzer),
      show_(std::move(show)),
      messages_(SilencedByStop(bus_.stop(), [this](MessageKind kind, const std::string& text,
                                                   const std::string& cause) { Deliver(kind, text, cause); })),
      ticker_(MakeThreadTicker()) {}

JobRunner::~JobRunner() { Abandon(); }

void JobRunner::Abandon() {
  if (!worker_.joinable()) return;
  // Nobody will answer a message now: the job ends without waiting for one.
  abandoned_ = true;
  bus_.stop().Request();
  worker_.join();
}

void JobRunner::Deliver(MessageKind kind, const std::string& text, const std::string& cause) {
  if (kind == MessageKind::kFailure) ++failures_;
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
  shown.reset();
  while (closed.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (abandoned_) return;
}

bool JobRunner::RunCommand(std::string name, Work work, std::function<void()> after) {
  if (busy()) return false;
  bus_.stop().Reset();
  failures_ = 0;
  after_ = std::move(after);
  SetCommandsEnabled(false);
  SetStatus(QString());
  worker_ = std::thread([this, name = std::move(name), work = std::move(work)] {
    // Called from the ticker's thread as well during a countdown: it only posts.
    const auto shown = [this](const JobProgress& p) {
      const QString line = QString::fromStdString(ProgressText(p));
      const QString text =
          p.steps > 0 ? QStringLiteral("%1 (step %2 of %3)").arg(line).arg(p.step).arg(p.steps) : line;
      QMetaObject::invokeMethod(
          this, [this, text] {
            // A stop's own note stays until the job has ended.
            if (!bus_.stop().requested() && !bus_.stop().waiting()) SetStatus(text);
          },
          Qt::QueuedConnection);
    };
    Job job(&bus_.stop(), shown, JobClock{{}, ticker_});
    JobContext context{analyzer_, job, messages_, {}};
    work(context);
    const std::string result = context.result.empty() ? Outcome(name) : context.result;
    QMetaObject::invokeMethod(this, [this, result] { Finish(result); }, Qt::QueuedConnection);
  });
  return true;
}

void JobRunner::Finish(const std::string& result) {
  if (worker_.joinable()) worker_.join();
  SetStatus(QString::fromStdString(result));
  SetCommandsEnabled(true);
  if (after_ && !bus_.stop().requested()) after_();
  after_ = nullptr;
  emit finished();
}

void JobRunner::Stop() {
  if (!busy() || bus_.stop().requested() || bus_.stop().waiting()) return;
  bus_.stop().Request();
  SetStatus(bus_.wakeable() ? QStringLiteral("stopping...") : QStringLiteral("stopping after the current bus call"));
}

void JobRunner::WaitForJob() {
  if (!busy()) return;
  QEventLoop loop;
  connect(this, &JobRunner::finished, &loop, &QEventLoop::quit);
  loop.exec();
}

void JobRunner::SetStatus(const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(FindControl(window_, controls_.status))) label->setText(text);
}

void JobRunner::SetCommandsEnabled(bool enabled) {
  if (!enabled) {
    // Only what was enabled comes back: the test buttons stay as they were made.
    disabledForJob_.clear();
    for (const int id : controls_.commands) {
      QWidget* w = FindControl(window_, id);
      if (w && w->isEnabled()) {
        w->setEnabled(false);
        disabledForJob_.push_back(id);
      }
    }
  } else {
    for (const int id : disabledForJob_)
      if (QWidget* w = FindControl(window_, id)) w->setEnabled(true);
    disabledForJob_.clear();
  }
  if (QWidget* stop = FindControl(window_, controls_.stop)) stop->setEnabled(!enabled);
}

std::string JobRunner::Outcome(const std::string& name) const {
  if (bus_.stop().requested()) return name + " stopped";
  if (failures_ > 0) return name + " failed: see the messages";
  return name + " done";
}

}  // namespace quorlin::ui
