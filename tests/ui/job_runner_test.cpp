// The job runner on its own: the status line's outcome, a second command
// refused while one runs, a yielding job that gives way to a command, the
// after step skipped by a stop, and a window that goes away while its job
// waits for a message to be closed.

#include <QDialog>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "gpib/cancel_bus.h"
#include "simulator/sim_bus.h"
#include "support/message_log.h"
#include "ui/dialog_template.h"
#include "ui/job_runner.h"

namespace quorlin::test {
namespace {

using ui::JobContext;
using ui::JobRunner;

// The main window's controls, a runner on the simulator and a log of what it shows.
struct RunnerBench {
  RunnerBench() { ui::BuildDialog(window, ui::kMainDialog); }
  QString status() const { return qobject_cast<QLabel*>(ui::FindControl(window, ui::IDC_STATUS))->text(); }
  bool enabled(int id) const { return ui::FindControl(window, id)->isEnabled(); }

  sim::SimBus sim;
  gpib::StopSignal stop;
  gpib::CancelBus bus{sim, stop};
  QDialog window;
  MessageLog log;
  // Before the analyzer, which reports through it.
  JobRunner runner{window,
                   {ui::IDC_STATUS,
                    ui::IDC_STOP,
                    {ui::IDC_GET_SETTINGS, ui::IDC_GENERIC_TEST, ui::IDC_INIT},
                    {ui::IDC_GPIB_ADDR, ui::IDC_USER_INFO}},
                   bus, analyzer, [this](MessageKind kind, const std::string& text, const std::string& cause) {
                     log.Sink()(kind, text, cause);
                   }};
  CNetworkAnalyzer analyzer{bus, runner.messages()};
};

TEST(JobRunner, TheStatusLineEndsWithTheOutcome) {
  const struct {
    const char* name;
    JobRunner::Work work;
    std::string status;
    std::vector<std::string> shown;
  } rows[] = {
      {"nothing told", [](JobContext&) {}, "X done", {}},
      {"a report", [](JobContext& c) { c.messages(MessageKind::kReport, "report"); }, "X done", {"report"}},
      {"failures in order",
       [](JobContext& c) {
         c.messages(MessageKind::kFailure, "first");
         c.messages(MessageKind::kReport, "between");
         c.messages(MessageKind::kFailure, "second");
       },
       "X failed: see the messages", {"first", "between", "second"}},
      {"a result of its own", [](JobContext& c) { c.result = "wrote f.s2p"; }, "wrote f.s2p", {}},
  };
  RunnerBench b;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    b.log.Clear();
    ASSERT_TRUE(b.runner.RunCommand("X", row.work));
    b.runner.WaitForJob();
    EXPECT_EQ(b.status().toStdString(), row.status);
    std::vector<std::string> shown;
    for (const auto& [kind, text] : b.log.messages) shown.push_back(text);
    EXPECT_EQ(shown, row.shown);
  }
}

TEST(JobRunner, ASecondCommandIsRefusedWhileOneRuns) {
  RunnerBench b;
  ui::FindControl(b.window, ui::IDC_GENERIC_TEST)->setEnabled(false);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool firstAfter = false;
  std::atomic<bool> secondRan = false;
  bool secondAfter = false;
  ASSERT_TRUE(b.runner.RunCommand("first", [released](JobContext&) { released.wait(); }, [&] { firstAfter = true; }));
  EXPECT_TRUE(b.runner.busy());
  EXPECT_FALSE(b.enabled(ui::IDC_GET_SETTINGS));
  EXPECT_FALSE(b.enabled(ui::IDC_INIT));
  EXPECT_FALSE(b.enabled(ui::IDC_GPIB_ADDR)) << "the fields are locked";
  EXPECT_TRUE(b.enabled(ui::IDC_STOP));
  EXPECT_FALSE(b.runner.WhenFree([] { ADD_FAILURE() << "ran while a command runs"; }));
  EXPECT_FALSE(b.runner.RunCommand("second", [&](JobContext&) { secondRan = true; }, [&] { secondAfter = true; }));
  release.set_value();
  b.runner.WaitForJob();
  EXPECT_FALSE(b.runner.busy());
  EXPECT_EQ(b.status(), QStringLiteral("first done"));
  EXPECT_TRUE(firstAfter);
  EXPECT_FALSE(secondRan);
  EXPECT_FALSE(secondAfter);
  EXPECT_TRUE(b.enabled(ui::IDC_GET_SETTINGS));
  EXPECT_FALSE(b.enabled(ui::IDC_GENERIC_TEST)) << "what was greyed before the job stays greyed";
  EXPECT_FALSE(b.enabled(ui::IDC_STOP));
  EXPECT_TRUE(b.enabled(ui::IDC_GPIB_ADDR));
}

// A yielding job leaves the commands enabled (the fields stay locked); a
// command started meanwhile stops it, then runs; Stop drops a command that
// waits so.
TEST(JobRunner, AYieldingJobGivesWayToACommand) {
  RunnerBench b;
  const auto untilStopped = [](JobContext& c) {
    while (!c.job.stopped()) std::this_thread::yield();
  };
  std::vector<std::string> ran;
  ASSERT_TRUE(b.runner.RunCommand("Live", untilStopped, {}, ui::JobKind::kYielding));
  EXPECT_TRUE(b.runner.yielding());
  EXPECT_TRUE(b.enabled(ui::IDC_GET_SETTINGS));
  EXPECT_FALSE(b.enabled(ui::IDC_GPIB_ADDR));
  EXPECT_TRUE(b.enabled(ui::IDC_STOP));
  ASSERT_TRUE(b.runner.RunCommand("command", [](JobContext& c) { EXPECT_FALSE(c.job.stopped()); },
                                  [&] { ran.push_back("command"); }));
  EXPECT_TRUE(b.runner.busy());
  b.runner.WaitForJob();
  EXPECT_EQ(ran, std::vector<std::string>{"command"});
  EXPECT_EQ(b.status(), QStringLiteral("command done"));
  EXPECT_TRUE(b.enabled(ui::IDC_GPIB_ADDR));

  // WhenFree runs at once when nothing runs, and after a yielding job otherwise.
  EXPECT_TRUE(b.runner.WhenFree([&] { ran.push_back("free"); }));
  ASSERT_TRUE(b.runner.RunCommand("Live", untilStopped, {}, ui::JobKind::kYielding));
  EXPECT_TRUE(b.runner.WhenFree([&] { ran.push_back("after live"); }));
  b.runner.WaitForJob();
  EXPECT_EQ(ran, (std::vector<std::string>{"command", "free", "after live"}));
  EXPECT_EQ(b.status(), QStringLiteral("Live stopped"));

  // A stop between: nothing waits any longer.
  ASSERT_TRUE(b.runner.RunCommand("Live", untilStopped, {}, ui::JobKind::kYielding));
  ASSERT_TRUE(b.runner.RunCommand("dropped", [&](JobContext&) { ran.push_back("dropped"); }));
  b.runner.Stop();
  b.runner.WaitForJob();
  EXPECT_EQ(ran.back(), "after live");
  EXPECT_FALSE(b.runner.busy());
}

TEST(JobRunner, AStopSilencesTheJobAndSkipsItsAfterStep) {
  RunnerBench b;
  bool after = false;
  ASSERT_TRUE(b.runner.RunCommand(
      "X",
      [](JobContext& c) {
        while (!c.job.stopped()) std::this_thread::yield();
        c.messages(MessageKind::kFailure, "the stop's own failure");
      },
      [&] { after = true; }));
  b.runner.Stop();
  EXPECT_EQ(b.status(), QStringLiteral("stopping..."));
  b.runner.WaitForJob();
  EXPECT_EQ(b.status(), QStringLiteral("X stopped"));
  EXPECT_FALSE(after);
  EXPECT_TRUE(b.log.messages.empty());
}

// The worker waits for a message nobody will close: a window that goes away
// (Abandon, as its destructor calls) does not wait for it, and the message is
// never shown.
TEST(JobRunner, AWindowThatGoesAwayDoesNotWaitForTheJobsMessage) {
  RunnerBench b;
  std::atomic<bool> sent = false;
  std::atomic<bool> returned = false;
  ASSERT_TRUE(b.runner.RunCommand("X", [&](JobContext& c) {
    sent = true;
    c.messages(MessageKind::kFailure, "nobody reads this");
    returned = true;
  }));
  while (!sent) std::this_thread::yield();
  QTest::qSleep(100);  // no event loop runs: the message waits to be shown
  EXPECT_FALSE(returned);
  b.runner.Abandon();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(b.runner.busy());
  QCoreApplication::processEvents();
  EXPECT_TRUE(b.log.messages.empty());
}

}  // namespace
}  // namespace quorlin::test
