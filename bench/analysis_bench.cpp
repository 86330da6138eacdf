/*
 * Times the decoding of two reply formats and the formatting and writing of an S2P file, all at
 * 1601 points. The replies and the sweep are computed before the timed loops, so building them
 * does not count.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analyzer/trace_decoding.h"
#include "touchstone/s2p_writer.h"

namespace quorlin {
namespace {

constexpr std::size_t kPoints = 1601;

std::string Form4Reply() {
  std::string reply;
  // A line takes 24 + 1 + 24 + 1 characters and the null, 51 bytes.
  char field[64];
  for (std::size_t i = 0; i < kPoints; ++i) {
    const double x = static_cast<double>(i);
    // Written the way the analyzer pads its fields; the bench itself need
    // not be locale-proof.
    std::snprintf(field, sizeof field, "%24.14E,%24.14E\n", 0.9 * std::cos(x * 0.01), -0.9 * std::sin(x * 0.01));
    reply += field;
  }
  return reply;
}

std::string Form5Reply() {
  // The last two bytes, high byte first, are 0x3208 = 12808, the size of the 2 * 1601 four-byte
  // floats that follow. They must change with kPoints.
  std::string reply = "#A\x32\x08";
  for (std::size_t i = 0; i < 2 * kPoints; ++i) {
    const float v = static_cast<float>(std::sin(static_cast<double>(i)));
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    // Shifting puts the low byte first whatever the byte order of the host.
    for (int shift = 0; shift < 32; shift += 8) reply += static_cast<char>((bits >> shift) & 0xff);
  }
  return reply;
}

void BM_DecodeForm4(benchmark::State& state) {
  const std::string reply = Form4Reply();
  std::vector<Complex> out(kPoints);
  for (auto _ : state) {
    // Nothing reads out afterwards; this call and the next keep the compiler from dropping the
    // decoding.
    benchmark::DoNotOptimize(DecodeForm4(reply, kPoints, out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecodeForm4)->Unit(benchmark::kMicrosecond);

void BM_DecodeForm5(benchmark::State& state) {
  const std::string reply = Form5Reply();
  std::vector<Complex> out(kPoints);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeForm5(reply, kPoints, out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecodeForm5)->Unit(benchmark::kMicrosecond);

struct Sweep {
  std::vector<double> freqs = std::vector<double>(kPoints);
  std::vector<Complex> slots[4];
  Sweep() {
    for (auto& s : slots) s.resize(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
      const double x = static_cast<double>(i);
      // The last point, i = 1600, lies at 3e5 + 1600 * 3.75e6 = 6.0003e9.
      freqs[i] = 3e5 + x * 3.75e6;
      slots[0][i] = {0.9 * std::cos(x), 0.9 * std::sin(x)};
      // The imaginary part grows to -32 at the last point, so the numbers to format differ in
      // size.
      slots[1][i] = {0.1 * std::sin(x), -0.02 * x};
      slots[2][i] = {-0.001 * x, 0.5};
      slots[3][i] = {0.3, -0.3 * std::cos(x)};
    }
  }
  TwoPort Data() const {
    TwoPort d;
    d.frequencies = freqs;
    for (int s = 0; s < kSparamCount; ++s) d.sparams[s] = slots[s];
    // Timestamp starts with the month: this is 2 July 2008, 03:38:55, with the offset left at 0.
    d.taken = {7, 2, 2008, 3, 38, 55};
    return d;
  }
};

void BM_FormatS2p(benchmark::State& state) {
  const TwoPort sweep = Sweep().Data();
  for (auto _ : state) benchmark::DoNotOptimize(FormatS2p(sweep, "I'm lazy"));
}
BENCHMARK(BM_FormatS2p)->Unit(benchmark::kMicrosecond);

void BM_WriteS2pFile(benchmark::State& state) {
  const TwoPort sweep = Sweep().Data();
  // /dev/shm is held in memory on Linux, which keeps disk speed out of the figure.
  const std::string path = "/dev/shm/quorlin_bench.s2p";
  bool ok = true;
  for (auto _ : state) {
    // The write stands left of &&, so it still runs after an earlier failure, and one failure
    // keeps ok false.
    ok = WriteS2pFile(path, sweep, "I'm lazy", MessageSink{}) && ok;
  }
  std::remove(path.c_str());
  if (!ok) state.SkipWithError("writing to /dev/shm failed");
}
BENCHMARK(BM_WriteS2pFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorlin
