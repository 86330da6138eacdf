#pragma once
// Runs the window's commands one at a time on a worker thread, so the window
// keeps answering while the bus waits, and shows what they tell on the way:
// the status line, their messages, the commands greyed while one runs.
//
// Threads: the runner lives on the window's thread, and every member is
// called there, except the message sink, which either thread may call. A
// command's work runs on the worker and touches nothing of the window: it
// gets the analyzer, its job and the message sink (JobContext), and copies
// of its inputs taken when its button was pressed. While a command runs the
// analyzer is the worker's; between commands it is the window's. Messages
// from the worker are shown on the window's thread in the order they were
// sent, and the worker waits for each to be closed, as after a modal box.
// The stop signal is all the two threads share besides the analyzer.

#include <QObject>
#include <QString>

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
  // The status line at the end; left empty: "NAME done", "NAME failed: see
  // the messages" or "NAME stopped".
  std::string result;
};

// The controls of the window a job changes, by id (ui/dialog_template.h).
struct JobControls {
  int status;                 // a label: the running step, then the result
  int stop;                   // enabled while a job runs
  std::vector<int> commands;  // greyed while a job runs; those already greyed stay so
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
  // thread once the job has ended, unless it was stopped. False, starting
  // nothing, while another command runs.
  bool RunCommand(std::string name, Work work, std::function<void()> after = {});

  bool busy() const { return worker_.joinable(); }
  // Ends the running job: at once where the bus can be woken, else when its
  // current call returns. The status line says which.
  void Stop();
  // For a window that goes away: stops the running job and waits for its
  // end; a message it sends from now on waits for nobody and is not shown.
  void Abandon();
  // Runs the event loop until the running job has ended (tests).
  void WaitForJob();

 signals:
  // After the status line and the commands are back and after has run.
  void finished();

 private:
  void Deliver(MessageKind kind, const std::string& text, const std::string& cause);
  void Finish(const std::string& result);
  void SetStatus(const QString& text);
  void SetCommandsEnabled(bool enabled);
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
  std::function<void()> after_;
  std::vector<int> disabledForJob_;
  std::atomic<int> failures_{0};
  // Set when the window goes away with a job: a message then waits for nobody.
  std::atomic<bool> abandoned_{false};
};

}  // namespace quorlin::ui
