// A 1601-point four-parameter read (ReadAllFourSparams) through the Prologix
// backends against a quorlin-sim child over loopback TCP and a
// pseudo-terminal. The counters show the floor for the same bytes on a
// GPIB bus at IEEE-488.1's 1 MB/s: 320 ms for FORM4, 51 ms for FORM5.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter/sim_process.h"
#include "analyzer/network_analyzer.h"
#include "app/bus_factory.h"

namespace {

void FourParameterRead(benchmark::State& state, bool tcp, bool form5) {
  quorlin::adapter::SimProcess sim;
  std::string error;
  std::vector<std::string> args;
  if (tcp) args = {"--tcp", "127.0.0.1:0"};
  if (!sim.Start(args, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string busString = tcp ? "prologix-tcp:" + sim.endpoint() : "prologix:" + sim.endpoint() + ",reset_wait_ms=0,settle_ms=3";
  auto bus = quorlin::gpib::MakeBus(busString, error);
  if (!bus) {
    state.SkipWithError(error.c_str());
    return;
  }
  bool failed = false;
  quorlin::CNetworkAnalyzer analyzer(*bus, [&](quorlin::MessageKind, const std::string&, const std::string&) { failed = true; });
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_PrologixTcpForm4(benchmark::State& s) { FourParameterRead(s, true, false); }
void BM_PrologixTcpForm5(benchmark::State& s) { FourParameterRead(s, true, true); }
void BM_PrologixPtyForm4(benchmark::State& s) { FourParameterRead(s, false, false); }
void BM_PrologixPtyForm5(benchmark::State& s) { FourParameterRead(s, false, true); }

}  // namespace

BENCHMARK(BM_PrologixTcpForm4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrologixTcpForm5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrologixPtyForm4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrologixPtyForm5)->Unit(benchmark::kMillisecond)->UseRealTime();
