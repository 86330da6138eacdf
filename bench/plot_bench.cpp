// Drawing a full 1601-point two-port picture: the dialog redraws on every
// resize, and the command line saves the same picture.

#include <benchmark/benchmark.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "plot/offscreen_gui.h"
#include "plot/plot_renderer.h"

namespace {

using quorlin::Complex;
using quorlin::TwoPort;
const quorlin::plot::PlotCaption kCaption{"bench.s2p", "1601 points"};

Complex Expj(double radians) { return {std::cos(radians), std::sin(radians)}; }

// Builds a synthetic resonance at 1 GHz: the terms with detune on top vanish there, while those
// with 1 on top peak.
TwoPort Measurement() {
  TwoPort d;
  for (int i = 0; i < 1601; ++i) {
    // 1601 points span 1600 steps, so the last one falls on 3 GHz.
    const double f = 300e3 + i * ((3e9 - 300e3) / 1600);
    // 0 at 1 GHz; at 2 GHz it is 10 * (2 - 0.5) = 15, which brings 1 / den down to about 0.067.
    const double detune = 10 * (f / 1e9 - 1e9 / f);
    const Complex den{1, detune};
    // A delay of 5 ns turns the phase once every 200 MHz, about 15 times over the sweep.
    const Complex delay = Expj(-2 * std::numbers::pi * f * 5e-9);
    d.frequencies.push_back(f);
    d.sparams[0].push_back(Complex{0, detune} / den * Complex{0.9, 0});
    d.sparams[1].push_back(Complex{1, 0} / den * delay);
    d.sparams[2].push_back(Complex{1, 0} / den * delay * Complex{0, 0.1});
    d.sparams[3].push_back(Complex{0, detune} / den * Expj(-f * 1e-9));
  }
  return d;
}

void BM_PlotImage1601(benchmark::State& state) {
  // Declared first, so it outlives the images made in the loop.
  quorlin::plot::OffscreenGuiScope gui;
  const TwoPort data = Measurement();
  for (auto _ : state) {
    QImage image = quorlin::plot::RenderPlotImage(data, kCaption, QSize(1000, 750));
    // constBits, unlike bits, never makes a deep copy, which would add to the time.
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PlotImage1601)->Unit(benchmark::kMillisecond);

void BM_PlotPngFile1601(benchmark::State& state) {
  quorlin::plot::OffscreenGuiScope gui;
  const TwoPort data = Measurement();
  const std::string path = (std::filesystem::temp_directory_path() / "quorlin_plot_bench.png").string();
  for (auto _ : state) {
    // Each pass writes the same path, so a single remove after the loop is enough.
    const quorlin::Result<void> drawn = quorlin::plot::RenderPlot(data, kCaption, path, 1000, 750);
    if (!drawn) state.SkipWithError(drawn.failure().text.c_str());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_PlotPngFile1601)->Unit(benchmark::kMillisecond);

}  // namespace
