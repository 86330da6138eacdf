// info: what a network file (Touchstone, CSV, CITIfile) holds, with its S21 peak.

#include <cstdio>

#include "analysis/marker_search.h"
#include "cli/commands.h"
#include "cli/option_table.h"
#include "cli/touchstone_info.h"
#include "files/network_file.h"

namespace quorlin::cli {

int RunInfo(CliSession* /*no bus*/, const std::vector<std::string>& args) {
  bool json = false;
  std::vector<std::string> files;
  ParseOptions({Flag({"--json"}, [&json] { json = true; })}, args,
               [&files](const std::string& arg) { files.push_back(arg); });
  // Counted after parsing, so --json may stand before or after the file name.
  if (files.size() != 1) throw UsageError{"info takes exactly one file"};
  const std::string& file = files[0];
  const Result<NetworkFile> result = ReadNetworkFile(file);
  if (!result) {
    PrintLine(stderr, result.failure().text);
    // A file that cannot be read still yields an object with --json, built without data and
    // carrying the failure, so a script gets JSON either way; the text goes to stderr in both
    // modes.
    if (json) WriteJson(stdout, TouchstoneInfoJson(nullptr, file, nullptr, {result.failure()}));
    return kExitFailure;
  }
  const NetworkFile& data = *result;
  MarkerRecord peak;
  const MarkerRecord* s21Peak = nullptr;
  // Only a two-port file has its S21 searched, at index 1 of sparams. For other port counts the
  // pointer stays null. The record is declared outside this block because the pointer is used
  // until the output.
  if (data.ports == 2) {
    peak = FindPeakInterpolated(data.frequencies.data(), data.sparams[1].data(), data.frequencies.size());
    s21Peak = &peak;
  }
  if (json)
    WriteJson(stdout, TouchstoneInfoJson(&data, file, s21Peak, {}));
  else
    PrintLine(stdout, FormatTouchstoneInfo(data, file, s21Peak));
  return kExitOk;
}

}  // namespace quorlin::cli
