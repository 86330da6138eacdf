// Progress while a job's thread is blocked: the countdown of a wait for
// sweeps and of a series' interval, on a clock and a ticker of the test's
// own, and the thread ticker the front ends use.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/job.h"
#include "app/measurement.h"
#include "app/measurement_series.h"
#include "app/ticker.h"
#include "gpib/trace_bus.h"
#include "simulator/sim_bus.h"
#include "support/measure_requests.h"
#include "support/message_log.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Ticks when the test says so.
class HandTicker final : public Ticker {
 public:
  void Start(std::function<void()> tick) override { tick_ = std::move(tick); }
  void Stop() override { tick_ = nullptr; }
  void Tick() {
    if (tick_) tick_();
  }
  bool running() const { return static_cast<bool>(tick_); }

 private:
  std::function<void()> tick_;
};

struct Countdown {
  Clock::time_point now{seconds(500)};
  std::shared_ptr<HandTicker> ticker = std::make_shared<HandTicker>();
  std::vector<std::string> shown;
  Job job{nullptr, [this](const JobProgress& p) { shown.push_back(ProgressText(p)); },
          JobClock{[this] { return now; }, ticker}};
  // Time passing while the job's thread waits: a tick every 10 s.
  void Pass(int tenSeconds) {
    for (int i = 0; i < tenSeconds; ++i) {
      now += seconds(10);
      ticker->Tick();
    }
  }
};

// Each parameter waits for 16 sweeps of 2.5 s: its step counts the 40 s
// down while the read waits, and what comes after the wait is told as usual.
TEST(JobCountdown, AWaitForSweepsCountsDownInTheStepsText) {
  Countdown c;
  sim::SimBus sim;
  sim.analyzer().SetPresetSweepTime(2.5);
  // The read's wait passes inside the bus call: the trace sees it before the driver does.
  gpib::TraceBus bus(sim, [&c](const std::string& line) {
    if (line.rfind("ibrd", 0) == 0 && c.ticker->running()) c.Pass(3);
  });
  MessageLog log;
  CNetworkAnalyzer analyzer(bus, log.Sink());
  MeasurePlan plan = PlanIn(TraceFormat::kForm4);
  plan.sweep.averagingFactor = 16;
  ASSERT_TRUE(MeasureAllFourSparams(analyzer, 16, plan, log.Sink(), &c.job));
  const std::vector<std::string> s21 = {
      "reading S21 (2 of 4)",
      "S21: averaging 16 sweeps, about 40 s left (2 of 4)",
      "S21: averaging 16 sweeps, about 30 s left (2 of 4)",
      "S21: averaging 16 sweeps, about 20 s left (2 of 4)",
      "S21: averaging 16 sweeps, about 10 s left (2 of 4)",
      "reading S12 (3 of 4)",
  };
  const auto at = std::find(c.shown.begin(), c.shown.end(), s21.front());
  ASSERT_NE(at, c.shown.end());
  EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(s21.size())), s21);
  EXPECT_FALSE(c.ticker->running()) << "no tick after the wait";
}

TEST(JobCountdown, AWaitThatOverrunsSaysSoAndShortOnesShowNothing) {
  Countdown c;
  c.job.Next("reading S11 (1 of 4)");
  c.job.BeginWait([](long long left) { return left > 0 ? std::to_string(left) + " s" : std::string("late"); },
                  seconds(15));
  c.Pass(2);
  c.job.EndWait();
  EXPECT_EQ(c.shown, (std::vector<std::string>{"reading S11 (1 of 4)", "15 s", "5 s", "late"}));

  // An ordinary sweep of 0.1 s: no countdown among the steps.
  Countdown quick;
  sim::SimBus sim;
  MessageLog log;
  CNetworkAnalyzer analyzer(sim, log.Sink());
  ASSERT_TRUE(MeasureAllFourSparams(analyzer, 16, PlanIn(TraceFormat::kForm4), log.Sink(), &quick.job));
  for (const std::string& text : quick.shown) EXPECT_EQ(text.find("left"), std::string::npos) << text;
}

// A series says which run each step belongs to, and counts its interval
// down before each run after the first.
TEST(JobCountdown, ASeriesNamesItsRunsAndCountsDownTheInterval) {
  std::vector<std::unique_ptr<Countdown>> jobs;
  Clock::time_point now{seconds(1000)};
  const auto countdown = [&] { return jobs.empty() ? nullptr : jobs.back().get(); };
  const SeriesClock clock{[&] { return now; },
                          [&](Clock::time_point deadline) {
                            while (now + seconds(10) < deadline) {
                              now += seconds(10);
                              countdown()->now = now;
                              countdown()->ticker->Tick();
                            }
                            now = deadline;
                            return true;
                          },
                          [] { return Timestamp{7, 2, 2008, 3, 38, 55}; }};
  sim::SimBus sim;
  gpib::StopSignal stop;
  MessageLog log;
  CNetworkAnalyzer analyzer(sim, log.Sink());
  ScratchDir dir;
  const SeriesOutcome outcome = MeasureSeries(
      analyzer, SaveTo(dir / "amp.s2p", Timestamp{7, 2, 2008, 3, 38, 55}), SeriesPlan{2, 30}, clock, stop, log.Sink(),
      [&](int) {
        jobs.push_back(std::make_unique<Countdown>());
        jobs.back()->now = now;
        return &jobs.back()->job;
      },
      {});
  EXPECT_EQ(outcome.written, 2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]->shown.front(), "run 1 of 2: opening address 16");
  const std::vector<std::string> second(jobs[1]->shown.begin(), jobs[1]->shown.begin() + 4);
  EXPECT_EQ(second, (std::vector<std::string>{"run 2 of 2: starts in about 30 s", "run 2 of 2: starts in about 20 s",
                                              "run 2 of 2: starts in about 10 s", "run 2 of 2: opening address 16"}));
}

TEST(JobCountdown, TheThreadTickerTicksUntilStopped) {
  const std::shared_ptr<Ticker> ticker = MakeThreadTicker(std::chrono::milliseconds(1));
  std::atomic<int> ticks{0};
  ticker->Start([&ticks] { ++ticks; });
  for (int i = 0; i < 5000 && ticks < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ticker->Stop();
  const int stopped = ticks;
  EXPECT_GE(stopped, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ticks, stopped) << "a tick after Stop returned";
  ticker->Stop();  // again: harmless
}

}  // namespace
}  // namespace quorlin::test
