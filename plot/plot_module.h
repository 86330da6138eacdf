#pragma once
// What the plot module (libquorlin-plot.so) exports to programs that load it
// at run time, so that only a run that draws maps Qt. Plain C types only: the
// program and the module share no C++ object, allocator or exception.
//
// The module exports one function, kPlotModuleEntry. A module built for
// another version of this interface lacks that name and is refused by the
// loader instead of being called with the wrong layout.

#include <stddef.h>

#include <string>
#include <vector>

#include "analysis/two_port.h"

extern "C" {

// Receives the reason of a failure; the text lives only for the call.
typedef void (*QuorlinPlotFailure)(void* context, const char* reason);
// Receives the name a picture was written under; the text lives only for the call.
typedef void (*QuorlinPlotWritten)(void* context, const char* path);

// One complex sample, real and imaginary part.
struct QuorlinPlotSample {
  double real;
  double imag;
};

// A two-port measurement as it was just written to s2pPath.
struct QuorlinPlotMeasurement {
  size_t points;
  const double* frequencies;               // Hz, points entries
  const QuorlinPlotSample* sparams[4];     // S11, S21, S12, S22, points entries each
  const char* s2pPath;                     // titles the picture with its file name
  const char* userInfo;                    // the file's User Info text
};

struct QuorlinPlotModule {
  // 1 when outPath names a picture type the module writes (.png, .svg, .pdf);
  // 0 after telling failure why not.
  int (*pictureTypeKnown)(const char* outPath, QuorlinPlotFailure failure, void* context);
  // Reads a one- or two-port network file (Touchstone, CSV or CITIfile) and
  // draws it to outPath at width x height (PNG and SVG); with freshName set,
  // under a name that replaces no file (outPath, or the first free
  // NAME_2.EXT, ...). The name keeps the interface's first version. 1 on
  // success, after telling written (when given) the name; 0 after telling
  // failure why not.
  int (*drawTouchstoneFile)(const char* touchstonePath, const char* outPath, int freshName, int width, int height,
                            QuorlinPlotWritten written, QuorlinPlotFailure failure, void* context);
  // The same for a measurement held in memory.
  int (*drawMeasurement)(const QuorlinPlotMeasurement* measurement, const char* outPath, int width, int height,
                         QuorlinPlotFailure failure, void* context);
};

typedef const QuorlinPlotModule* (*QuorlinPlotModuleEntry)(void);

}  // extern "C"

namespace quorlin::plot {

// The module's file name and its entry point's name.
inline constexpr const char* kPlotModuleFile = "libquorlin-plot.so";
inline constexpr const char* kPlotModuleEntry = "quorlin_plot_module_2";

// A network as drawMeasurement takes it: the C view of a TwoPort, over
// samples this object holds for as long as the call needs them.
class ModuleMeasurement {
 public:
  ModuleMeasurement(const TwoPort& network, const std::string& s2pPath, const std::string& userInfo)
      : s2pPath_(s2pPath), userInfo_(userInfo) {
    view_.points = network.points();
    view_.frequencies = network.frequencies.data();
    for (std::size_t s = 0; s < kSparamCount; ++s) {
      const std::vector<Complex>& trace = network.sparams[s];
      if (trace.size() < view_.points) continue;  // none, or not one per point
      for (std::size_t i = 0; i < view_.points; ++i) samples_[s].push_back({trace[i].real, trace[i].imag});
      view_.sparams[s] = samples_[s].data();
    }
    view_.s2pPath = s2pPath_.c_str();
    view_.userInfo = userInfo_.c_str();
  }
  ModuleMeasurement(const ModuleMeasurement&) = delete;
  ModuleMeasurement& operator=(const ModuleMeasurement&) = delete;
  const QuorlinPlotMeasurement* get() const { return &view_; }

 private:
  std::string s2pPath_;
  std::string userInfo_;
  std::vector<QuorlinPlotSample> samples_[kSparamCount];
  QuorlinPlotMeasurement view_{};
};

// The network a view shows, on the module's side of the call.
inline TwoPort TwoPortOf(const QuorlinPlotMeasurement& view) {
  TwoPort network;
  network.frequencies.assign(view.frequencies, view.frequencies + view.points);
  for (std::size_t s = 0; s < kSparamCount; ++s) {
    if (!view.sparams[s]) continue;
    network.sparams[s].reserve(view.points);
    for (std::size_t i = 0; i < view.points; ++i)
      network.sparams[s].push_back({view.sparams[s][i].real, view.sparams[s][i].imag});
  }
  return network;
}

// The sides a PNG or SVG may have, in pixels.
inline constexpr int kMinPictureSide = 16;
inline constexpr int kMaxPictureSide = 16384;

}  // namespace quorlin::plot
