// info: what a network file (Touchstone, CSV, CITIfile) holds, with its S21 peak.

#include <cstdio>

#include "analysis/marker_search.h"
#include "cli/commands.h"
#include "cli/touchstone_info.h"
#include "files/network_file.h"

namespace quorlin::cli {

int RunInfo(CliSession* /*no bus*/, const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError{"info takes exactly one file"};
  const Result<NetworkFile> result = ReadNetworkFile(args[0]);
  if (!result) {
    PrintLine(stderr, result.failure().text);
    return kExitFailure;
  }
  const NetworkFile& data = *result;
  MarkerRecord peak;
  const MarkerRecord* s21Peak = nullptr;
  if (data.ports == 2) {
    peak = FindPeakInterpolated(data.frequencies.data(), data.sparams[1].data(), data.frequencies.size());
    s21Peak = &peak;
  }
  PrintLine(stdout, FormatTouchstoneInfo(data, args[0], s21Peak));
  return kExitOk;
}

}  // namespace quorlin::cli
