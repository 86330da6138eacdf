// Reading a full 1601-point two-port file in our writer's layout.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/number_text.h"
#include "touchstone/touchstone_reader.h"

namespace {

using quorlin::AppendFixed;

// Builds the same text on each call for the same point count, so runs are comparable. points must
// be at least 2, as the spacing divides by points - 1.
std::string WriterLayoutText(int points) {
  std::string text =
      "!\r\n!\r\n!User Info: I'm lazy \r\n! Date: 07/02/2008  Time: 03:38:55\r\n"
      "!file created with the bench tool\r\n!!!!!\r\n# GHz s ma r 50\r\n";
  for (int i = 0; i < points; ++i) {
    const double hz = 300e3 + (6e9 - 300e3) * i / (points - 1);
    AppendFixed(text, hz / 1e9, 10);
    text += '\t';
    for (int k = 0; k < 4; ++k) {
      AppendFixed(text, 0.9 * std::fabs(std::sin(0.01 * i + k)), 6);
      text += '\t';
      // fmod keeps the added part below 358, so the angle stays from -179 up to below 179 however
      // large i grows; i = 1, k = 1 gives -179 + 0.74 = -178.26.
      AppendFixed(text, -179.0 + std::fmod(0.37 * i * (k + 1), 358.0), 6);
      text += '\t';
    }
    text += "\r\n";
  }
  return text;
}

void BM_ReadTouchstoneFromMemory(benchmark::State& state) {
  const std::string text = WriterLayoutText(1601);
  for (auto _ : state) {
    auto result = quorlin::ReadTouchstone(text, "bench.s2p");
    if (!result) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadTouchstoneFromMemory)->Unit(benchmark::kMicrosecond);

void BM_ReadTouchstoneFromFile(benchmark::State& state) {
  const std::string text = WriterLayoutText(1601);
  const auto path = std::filesystem::temp_directory_path() /
                    ("quorlin-bench-" + std::to_string(std::hash<std::string>{}(text)) + ".s2p");
  {
    // The stream lives in its own block so that it is closed, and its buffer written out, before
    // the first read opens the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  for (auto _ : state) {
    auto result = quorlin::ReadTouchstoneFile(path.string());
    if (!result) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result);
  }
  std::error_code ignored;
  // The error_code overload does not throw when the removal fails, so a leftover file does not
  // spoil a finished measurement.
  std::filesystem::remove(path, ignored);
}
BENCHMARK(BM_ReadTouchstoneFromFile)->Unit(benchmark::kMicrosecond);

}  // namespace
