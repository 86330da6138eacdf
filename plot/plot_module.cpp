// The entry point of libquorlin-plot.so: the plots behind plot_module.h.

#include "plot/plot_module.h"

#include <exception>
#include <string>
#include <vector>

#include "plot/offscreen_gui.h"
#include "plot/plot_caption.h"
#include "plot/plot_renderer.h"
#include "files/network_file.h"

namespace quorlin::plot {
namespace {

// Binds the caller's callback to its context. A call returns 0, the interface's failure value, so
// "return fail(...)" both reports and ends an entry point. The text handed over lives as long as
// the reason string, so the callback has to copy what it keeps.
struct FailureReport {
  QuorlinPlotFailure report;
  void* context;
  int operator()(const std::string& reason) const {
    report(context, reason.c_str());
    return 0;
  }
};

// Draws to path, or with fresh set under the first name that replaces no
// file, which path then holds.
int Draw(const TwoPort& network, const PlotCaption& caption, std::string& path, bool fresh, int width, int height,
         const FailureReport& fail) {
  // Held until the return, so the whole rendering runs inside the scope.
  OffscreenGuiScope gui;
  if (!gui.ok()) return fail("cannot draw: no graphics application");
  if (fresh) {
    const Result<std::string> drawn = RenderPlotFresh(network, caption, path, width, height);
    if (!drawn) return fail(drawn.failure().text);
    path = *drawn;
    return 1;
  }
  if (const Result<void> drawn = RenderPlot(network, caption, path, width, height); !drawn)
    return fail(drawn.failure().text);
  return 1;
}

// Nothing may unwind into the loading program, which shares no exception
// types with the module.
template <typename Body>
int Guarded(const FailureReport& fail, Body body) {
  try {
    // Reasons the body foresees are reported inside it; the handlers below turn what is thrown
    // into the same report and the same 0.
    return body();
  } catch (const std::exception& e) {
    return fail(std::string("cannot draw: ") + e.what());
  } catch (...) {
    return fail("cannot draw: unexpected failure in the plot module");
  }
}

int PictureTypeKnownEntry(const char* outPath, QuorlinPlotFailure report, void* context) {
  const FailureReport fail{report, context};
  return Guarded(fail, [&] {
    const Result<void> known = PictureTypeKnown(outPath);
    return known ? 1 : fail(known.failure().text);
  });
}

int DrawTouchstoneFileEntry(const char* touchstonePath, const char* outPath, int freshName, int width, int height,
                            QuorlinPlotWritten written, QuorlinPlotFailure report, void* context) {
  const FailureReport fail{report, context};
  return Guarded(fail, [&] {
    const Result<NetworkFile> read = ReadNetworkFile(touchstonePath);
    if (!read) return fail(read.failure().text);
    std::string path = outPath;
    // Draw has already told the reason, so a failure is passed on without a second report. On
    // success path holds the name really used, which with freshName may differ from outPath.
    if (!Draw(*read, FileCaption(read->comments, touchstonePath), path, freshName != 0, width, height, fail)) return 0;
    if (written) written(context, path.c_str());
    return 1;
  });
}

int DrawMeasurementEntry(const QuorlinPlotMeasurement* m, const char* outPath, int width, int height,
                         QuorlinPlotFailure report, void* context) {
  const FailureReport fail{report, context};
  return Guarded(fail, [&] {
    std::string path = outPath;
    // TwoPortOf copies the samples into a network of the module's own. With fresh false the
    // picture goes to outPath itself, so there is no other name to tell.
    return Draw(TwoPortOf(*m), MeasurementCaption(m->s2pPath, m->userInfo), path, false, width, height, fail);
  });
}

// The order has to match the members of QuorlinPlotModule. Static storage keeps the table valid
// after the entry point returns its address.
constexpr QuorlinPlotModule kModule{&PictureTypeKnownEntry, &DrawTouchstoneFileEntry, &DrawMeasurementEntry};

}  // namespace
}  // namespace quorlin::plot

// C linkage keeps the symbol unmangled, so that it equals kPlotModuleEntry, the name a loader
// looks up.
extern "C" __attribute__((visibility("default"))) const QuorlinPlotModule* quorlin_plot_module_2() {
  return &quorlin::plot::kModule;
}
