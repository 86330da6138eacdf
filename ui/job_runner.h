#pragma once
// Runs the window's commands one at a time on a worker thread, so the window
// keeps answering while the bus waits, and shows what they tell on the way:
// the status line with the time taken and, during a long wait, its
// countdown (app/job.h, from a ticker); their messages; the commands greyed and the
// fields locked while one runs.
//
// Threads: the runner lives on the window's thread, and every member is
// called there, except the message sink, which either thread may call. A
// command's work runs on the worker and touches nothing of the window: it
// gets the analyzer, its job and the message sink (JobContext), and copies
// of its inputs taken when its button was pressed; what it hands back goes
// through onWindow. While a command runs the analyzer is the worker's;
// between commands it is the window's. Messages from the worker are shown
// on the window's thread in the order they were sent, and the worker waits
// for each to be closed, as after a modal box. The stop signal is all the
// two threads share besides the analyzer.
//
// A yielding job (Live) gives way to any command: the commands stay enabled
// while it runs, and one started then stops it and runs once it has ended.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analyzer/network_analyzer.h"
#include "app/job.h"
#include "app/ticker.h"
#include "base/message.h"
#include "gpib/cancel_bus.h"

class QWidget;

namespace quorlin::ui {

// What a command's work may use, on the worker.
struct JobContext {
  CNetworkAnalyzer& analyzer;
  Job& job;
  // The analyzer reports the same way; silent once a stop was requested.
  const MessageSink& messages;
  // For work that runs jobs of its own (a series): the stop, where progress
  // goes and the clock its countdowns follow.
  gpib::StopSignal& stop;
  const ProgressSink& progress;
  const JobClock& clock;
  // Runs fn on the window's thread soon, without waiting for it.
  const std::function<void(std::function<void()> fn)>& onWindow;
  // The status line at the end; left empty: "NAME done", "NAME failed: see
  // the messages" or "NAME stopped".
  std::string result;
};

// The controls of the window a job changes, by id (ui/dialog_template.h).
struct JobControls {
  int status;                 // a label: the running step, then the result
  int stop;                   // enabled while a job runs
  std::vector<int> commands;  // greyed while a command runs; those already greyed stay so
  std::vector<int> fields;    // locked while any job runs, a yielding one too
};

enum class JobKind {
  kCommand,
  kYielding,  // gives way to any command: stopped when one is started
};

class JobRunner : public QObject {
  Q_OBJECT

 public:
  using Show = std::function<void(MessageKind kind, const std::string& text, const std::string& cause)>;
  using Work = std::function<void(JobContext& context)>;

  // window, bus and analyzer must outlive the runner; the analyzer need only
  // be constructed by the first command (it may report through messages()).
  // show puts a message in front of the user and returns once it is closed.
  JobRunner(QWidget& window, JobControls controls, gpib::CancelBus& bus, CNetworkAnalyzer& analyzer, Show show);
  // Stops a running job and waits for it, as Abandon.
  ~JobRunner() override;

  // Where the analyzer and the jobs report: on the window's thread shown at
  // once; from the worker passed to the window's thread, and waited for.
  // Failures count towards the outcome; once a stop was requested nothing is
  // shown (the failures that follow are the stop's).
  const MessageSink& messages() const { return messages_; }

  // Starts work on the worker as the command name. after runs on the window's
  // thread once the job has ended, unless it was stopped. While a yielding
  // job runs, stops it and starts this one when it has ended. False,
  // starting nothing, while another command runs.
  bool RunCommand(std::string name, Work work, std::function<void()> after = {}, JobKind kind = JobKind::kCommand);
  // Runs next now when no job runs, or once a yielding job it stops has
  // ended; false, running nothing, while a command runs.
  bool WhenFree(std::function<void()> next);

  bool busy() const { return worker_.joinable(); }
  // Whether the job running is a yielding one.
  bool yielding() const { return busy() && kind_ == JobKind::kYielding; }
  // Ends the running job: at once where the bus can be woken, else when its
  // current call returns. The status line says which. A command waiting for
  // a yielding job to give way is dropped.
  void Stop();
  // For a window that goes away: stops the running job and waits for its
  // end; a message it sends from now on waits for nobody and is not shown.
  void Abandon();
  // Runs the event loop until no job runs, one started after a yielding job included (tests).
  void WaitForJob();
  // The running job's step as the status line shows it, from the window's thread.
  void ShowProgress(const QString& text);

 signals:
  // After the status line and the controls are back and after has run.
  void finished();

 private:
  void Deliver(MessageKind kind, const std::string& text, const std::string& cause);
  void Finish(const std::string& result);
  void SetStatus(const QString& text, bool counting);
  void Refresh();
  QString Timing() const;
  void Lock(bool locked);
  std::string Outcome(const std::string& name) const;

  QWidget& window_;
  const JobControls controls_;
  gpib::CancelBus& bus_;
  CNetworkAnalyzer& analyzer_;
  const Show show_;
  const MessageSink messages_;
  // Counts a long wait down in the status line while the worker is blocked in it.
  const std::shared_ptr<Ticker> ticker_;

  std::thread worker_;
  JobKind kind_ = JobKind::kCommand;
  std::function<void()> after_;
  std::function<void()> pending_;  // what waits for a yielding job to give way
  std::vector<int> disabledForJob_;
  QPointer<QWidget> focusBeforeJob_;  // a locked field had it: it comes back there
  std::atomic<int> failures_{0};
  // Set when the window goes away with a job: a message then waits for nobody.
  std::atomic<bool> abandoned_{false};

  QString status_;         // the step, or the result
  bool counting_ = false;  // whether the time taken follows it
  QElapsedTimer clock_;    // since the job started
  QTimer refresh_;         // brings the time taken up to date
};

}  // namespace quorlin::ui
