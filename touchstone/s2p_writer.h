#pragma once
// The Touchstone v1 two-port file: GHz, magnitude-angle, 50 ohms, CR LF lines.

#include <string>
#include <string_view>

#include "analysis/complex.h"
#include "analysis/sparams.h"
#include "base/message.h"
#include "touchstone/timestamp.h"

namespace quorlin {

// "QVX_S2P_MMDDYYYY_HHMMSS.s2p"
std::string MakeDefaultS2pName(const Timestamp& timestamp);

// What a two-port file is made from; the pointers cover numPoints entries.
struct TwoPortData {
  int numPoints = 0;
  const double* frequencies = nullptr;  // Hz
  const Complex* sparams[kSparamCount] = {};  // indexed by SparamIndex
  Complex z0{50.0, 0.0};
};

// The whole file's text.
std::string FormatS2p(const Timestamp& timestamp, std::string_view userInfo, const TwoPortData& data);

// Writes the file, replacing an existing regular file only after the new one
// is complete. Failures go to sink ("error opening file", "error writing
// file: REASON"); frequencies that do not increase row by row are refused
// before anything is written. Returns true when the file was written.
bool WriteS2pFile(const std::string& path, const Timestamp& timestamp, std::string_view userInfo,
                  const TwoPortData& data, const MessageSink& sink);

}  // namespace quorlin
