// convert: a Touchstone file rewritten in another layout.

#include <cstdio>

#include "base/write_errors.h"
#include "cli/commands.h"
#include "cli/touchstone_args.h"
#include "touchstone/file_replace.h"
#include "touchstone/s2p_writer.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::cli {

int RunConvert(CliSession* /*no bus*/, const std::vector<std::string>& args) {
  TouchstoneOptions options;
  const auto [input, output] = ParseInOutFiles(args, "OUT", TouchstoneLayoutOptions(options));

  const TouchstoneResult read = ReadTouchstoneFile(input);
  if (!read) {
    PrintLine(stderr, read.error);
    return kExitFailure;
  }
  const TouchstoneData& network = *read.data;
  if (const std::string error = PortCountNameError(output, network.ports); !error.empty()) {
    PrintLine(stderr, error);
    return kExitFailure;
  }
  // The writer itself names neither the path nor the reason.
  if (const int err = CheckWritable(output); err != 0) {
    PrintLine(stderr, "error opening file: " + output + ": " + ErrorText(err));
    return kExitFailure;
  }
  TwoPortData data;
  data.ports = network.ports;
  data.numPoints = static_cast<int>(network.frequencies.size());
  data.frequencies = network.frequencies.data();
  for (std::size_t s = 0; s < network.sparams.size() && s < 4; ++s) data.sparams[s] = network.sparams[s].data();
  data.z0 = {network.referenceOhms, 0.0};
  const MessageSink sink = [](MessageKind, const std::string& text, const std::string& cause) {
    PrintLine(stderr, text);
    if (!cause.empty()) PrintLine(stderr, "  " + cause);
  };
  // Points closer than the layout's resolution would merge.
  if (!FrequenciesIncrease(data)) {
    sink(MessageKind::kFailure, "error writing file: the frequencies do not increase");
    return kExitFailure;
  }
  // Asked before the write, which may give the path a new file.
  std::FILE* news = IsStandardOutput(output) ? stderr : stdout;
  if (!WriteTouchstoneFile(output, FormatTouchstone(network.comments, data, options), sink)) return kExitFailure;
  std::fprintf(news, "wrote %s (%d points)\n", output.c_str(), data.numPoints);
  return kExitOk;
}

}  // namespace quorlin::cli
