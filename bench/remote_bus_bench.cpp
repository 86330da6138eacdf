// A 1601-point four-parameter read (ReadAllFourSparams) against a
// quorlin-sim child: through the Prologix backends over loopback TCP and a
// pseudo-terminal, and through the vxi11 backend over loopback; and through
// the in-process sim bus, which shows the simulated analyzer's own share
// (its sweeps and arrays) of every other row. The counters show the floor
// for the same bytes on a GPIB bus at IEEE-488.1's 1 MB/s (320 ms for
// FORM4, 51 ms for FORM5) and 5 % of it, what an adapter or a gateway on
// loopback may cost at most.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter/sim_process.h"
#include "analyzer/network_analyzer.h"
#include "app/bus_factory.h"

namespace {

enum class Link { kPrologixTcp, kPrologixPty, kVxi11, kInProcess };

void FourParameterRead(benchmark::State& state, Link link, bool form5) {
  quorlin::adapter::SimProcess sim;
  std::vector<std::string> args;
  if (link == Link::kPrologixTcp) args = {"--tcp", "127.0.0.1:0"};
  if (link == Link::kVxi11) args = {"--vxi11", "127.0.0.1:0", "--no-portmapper"};
  if (link != Link::kInProcess) {
    if (const quorlin::Result<void> started = sim.Start(args); !started) {
      state.SkipWithError(started.failure().text.c_str());
      return;
    }
  }
  const std::string& at = sim.endpoint();
  std::string busString;
  switch (link) {
    case Link::kPrologixTcp:
      busString = "prologix-tcp:" + at;
      break;
    case Link::kPrologixPty:
      busString = "prologix:" + at + ",reset_wait_ms=0,settle_ms=3";
      break;
    case Link::kVxi11:
      busString = "vxi11:127.0.0.1,port=" + at.substr(at.rfind(':') + 1);
      break;
    case Link::kInProcess:
      busString = "sim";
      break;
  }
  quorlin::Result<std::unique_ptr<quorlin::gpib::Bus>> bus = quorlin::MakeBus(busString);
  if (!bus) {
    state.SkipWithError(bus.failure().text.c_str());
    return;
  }
  bool failed = false;
  quorlin::CNetworkAnalyzer analyzer(**bus,
                                     [&](quorlin::MessageKind, const std::string&, const std::string&) { failed = true; });
  analyzer.useForm5 = form5;
  analyzer.Initialize(16);
  analyzer.Points(true, quorlin::kMaxPoints);
  analyzer.GetConfig();
  for (auto _ : state) {
    if (analyzer.ReadAllFourSparams(1) != 0 || failed) {
      state.SkipWithError("the read failed");
      break;
    }
  }
  const double bytes = 4.0 * (form5 ? 4 + 8 * quorlin::kMaxPoints : 50 * quorlin::kMaxPoints);
  state.counters["gpib_floor_ms"] = bytes / 1e6 * 1e3;
  state.counters["5%_of_floor_ms"] = bytes / 1e6 * 1e3 * 0.05;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_PrologixTcpForm4(benchmark::State& s) { FourParameterRead(s, Link::kPrologixTcp, false); }
void BM_PrologixTcpForm5(benchmark::State& s) { FourParameterRead(s, Link::kPrologixTcp, true); }
void BM_PrologixPtyForm4(benchmark::State& s) { FourParameterRead(s, Link::kPrologixPty, false); }
void BM_PrologixPtyForm5(benchmark::State& s) { FourParameterRead(s, Link::kPrologixPty, true); }
void BM_Vxi11Form4(benchmark::State& s) { FourParameterRead(s, Link::kVxi11, false); }
void BM_Vxi11Form5(benchmark::State& s) { FourParameterRead(s, Link::kVxi11, true); }
void BM_InProcessSimForm4(benchmark::State& s) { FourParameterRead(s, Link::kInProcess, false); }
void BM_InProcessSimForm5(benchmark::State& s) { FourParameterRead(s, Link::kInProcess, true); }

}  // namespace

BENCHMARK(BM_PrologixTcpForm4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrologixTcpForm5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrologixPtyForm4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrologixPtyForm5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vxi11Form4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vxi11Form5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InProcessSimForm4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InProcessSimForm5)->Unit(benchmark::kMillisecond)->UseRealTime();
