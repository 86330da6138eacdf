// The entry point of libquorlin-plot.so: the plots behind plot_module.h.

#include "plot/plot_module.h"

#include <exception>
#include <string>
#include <vector>

#include "plot/offscreen_gui.h"
#include "plot/plot_measurement.h"
#include "plot/plot_renderer.h"
#include "plot/plot_touchstone.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::plot {
namespace {

struct Failure {
  QuorlinPlotFailure report;
  void* context;
  int operator()(const std::string& reason) const {
    report(context, reason.c_str());
    return 0;
  }
};

int Draw(const PlotData& data, const char* outPath, int width, int height, const Failure& fail) {
  OffscreenGuiScope gui;
  if (!gui.ok()) return fail("cannot draw: no graphics application");
  std::string error;
  if (!RenderPlot(data, outPath, width, height, error)) return fail(error);
  return 1;
}

// Nothing may unwind into the loading program, which shares no exception
// types with the module.
template <typename Body>
int Guarded(const Failure& fail, Body body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return fail(std::string("cannot draw: ") + e.what());
  } catch (...) {
    return fail("cannot draw: unexpected failure in the plot module");
  }
}

int PictureTypeKnownEntry(const char* outPath, QuorlinPlotFailure report, void* context) {
  const Failure fail{report, context};
  return Guarded(fail, [&] {
    std::string error;
    return PictureTypeKnown(outPath, error) ? 1 : fail(error);
  });
}

int DrawTouchstoneFileEntry(const char* touchstonePath, const char* outPath, int width, int height,
                            QuorlinPlotFailure report, void* context) {
  const Failure fail{report, context};
  return Guarded(fail, [&] {
    const TouchstoneResult read = ReadTouchstoneFile(touchstonePath);
    if (!read) return fail(read.error);
    return Draw(PlotDataFromTouchstone(*read.data, touchstonePath), outPath, width, height, fail);
  });
}

int DrawMeasurementEntry(const QuorlinPlotMeasurement* m, const char* outPath, int width, int height,
                         QuorlinPlotFailure report, void* context) {
  const Failure fail{report, context};
  return Guarded(fail, [&] {
    std::vector<Complex> traces[4];
    TwoPortData data;
    data.numPoints = static_cast<int>(m->points);
    data.frequencies = m->frequencies;
    for (int s = 0; s < 4; ++s) {
      if (!m->sparams[s]) continue;
      traces[s].reserve(m->points);
      for (std::size_t i = 0; i < m->points; ++i) traces[s].push_back({m->sparams[s][i].real, m->sparams[s][i].imag});
      data.sparams[s] = traces[s].data();
    }
    return Draw(PlotDataFromMeasurement(data, m->s2pPath, m->userInfo), outPath, width, height, fail);
  });
}

constexpr QuorlinPlotModule kModule{&PictureTypeKnownEntry, &DrawTouchstoneFileEntry, &DrawMeasurementEntry};

}  // namespace
}  // namespace quorlin::plot

extern "C" __attribute__((visibility("default"))) const QuorlinPlotModule* quorlin_plot_module_1() {
  return &quorlin::plot::kModule;
}
