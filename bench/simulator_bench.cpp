/*
 * Times one trace read from the in-process simulated analyzer: the set-up is written once, then
 * each pass writes the request, reads the answer and compares the byte count.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "simulator/sim_bus.h"
#include "gpib/timeout.h"

namespace {

// One full 1601-point transfer through the sim bus, as the driver asks for it.
void TraceTransfer(benchmark::State& state, const char* format, long expected) {
  quorlin::sim::SimBus bus;
  const int ud = bus.ibdev(0, 16, 0, quorlin::gpib::kT30s, 0, 0);
  const std::string setup = std::string("POIN 1601;S21;") + format;
  bus.ibwrt(ud, setup.data(), static_cast<long>(setup.size()));
  std::string buffer(80050, '\0');
  const std::string_view request = "SING;wait;OUTPDATA;";
  for (auto _ : state) {
    bus.ibwrt(ud, request.data(), static_cast<long>(request.size()));
    bus.ibrd(ud, buffer.data(), static_cast<long>(buffer.size()));
    if (bus.status().ibcntl != expected) state.SkipWithError("short transfer");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * expected);
}

// The counts are exact: 1601 points x 50 bytes = 80050 for FORM4, which fills the buffer in
// TraceTransfer, and 4 + 1601 x 8 = 12812 for FORM5.
void BM_SimTraceForm4(benchmark::State& state) { TraceTransfer(state, "FORM4;", 80050); }
void BM_SimTraceForm5(benchmark::State& state) { TraceTransfer(state, "FORM5;", 12812); }

}  // namespace

BENCHMARK(BM_SimTraceForm4);
BENCHMARK(BM_SimTraceForm5);
