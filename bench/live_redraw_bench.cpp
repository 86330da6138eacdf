// One redraw of the traces panel as Live makes it after each sweep: a new
// 1601-point trace handed to the panel and the picture painted, at the
// panel's size in a window of 1000 x 600 pixels. Live keeps up with the
// fastest sweep (some 50 ms) while this stays well under that; the target
// is 5 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

#include "ui/traces_panel.h"

namespace {

using quorlin::Complex;
using quorlin::TwoPort;

Complex Expj(double radians) { return {std::cos(radians), std::sin(radians)}; }

// One live sweep of S21: the band-pass amplifier, a little noise from the seed.
TwoPort Sweep(unsigned seed) {
  TwoPort d;
  d.frequencies.reserve(1601);
  d.sparams[quorlin::kS21].reserve(1601);
  for (int i = 0; i < 1601; ++i) {
    const double f = 300e3 + i * ((3e9 - 300e3) / 1600);
    const double detune = 10 * (f / 1e9 - 1e9 / f);
    const double noise = 1 + 0.01 * std::sin(seed * 7.1 + i * 0.37);
    d.frequencies.push_back(f);
    d.sparams[quorlin::kS21].push_back(Complex{10 * noise, 0} / Complex{1, detune} *
                                       Expj(-2 * std::numbers::pi * f * 5e-9));
  }
  return d;
}

QApplication& App() {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "quorlin_live_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

void Redraw(benchmark::State& state, bool withMemory) {
  App();
  quorlin::ui::CTracesPanel panel;
  panel.resize(1000, 600);
  panel.SetData(Sweep(0), {"Live S21", {}});
  if (withMemory) panel.StoreMemory();
  panel.SetMarker(1e9);
  QWidget* view = panel.view();
  QImage target(view->size(), QImage::Format_RGB32);
  const TwoPort sweeps[2] = {Sweep(1), Sweep(2)};
  unsigned k = 0;
  for (auto _ : state) {
    panel.SetData(sweeps[k++ & 1], {"Live S21", {}});
    QPainter painter(&target);
    view->render(&painter);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_LiveRedraw1601(benchmark::State& state) { Redraw(state, false); }
BENCHMARK(BM_LiveRedraw1601)->Unit(benchmark::kMillisecond);

void BM_LiveRedraw1601WithMemory(benchmark::State& state) { Redraw(state, true); }
BENCHMARK(BM_LiveRedraw1601WithMemory)->Unit(benchmark::kMillisecond);

}  // namespace
