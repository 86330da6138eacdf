// convert: a Touchstone file rewritten in another layout.

#include <cstdio>

#include "base/file_replace.h"
#include "base/write_errors.h"
#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/touchstone_args.h"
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
  if (const Result<void> named = CheckPortCountName(output, network.ports); !named) {
    PrintLine(stderr, named.failure().text);
    return kExitFailure;
  }
  // The writer itself names neither the path nor the reason.
  if (const Result<void> writable = CheckWritable(output); !writable) {
    PrintLine(stderr, writable.failure().text);
    return kExitFailure;
  }
  const MessageSink sink = [](MessageKind, const std::string& text, const std::string& cause) {
    PrintLine(stderr, text);
    if (!cause.empty()) PrintLine(stderr, "  " + cause);
  };
  // Points closer than the layout's resolution would merge.
  if (!FrequenciesIncrease(network)) {
    sink(MessageKind::kFailure, "error writing file: the frequencies do not increase");
    return kExitFailure;
  }
  // Asked before the write, which may give the path a new file.
  std::FILE* news = IsStandardOutput(output) ? stderr : stdout;
  if (!WriteTouchstoneFile(output, FormatTouchstone(network.comments, network, options), sink)) return kExitFailure;
  WriteText(news, "wrote " + output + " (" + std::to_string(network.points()) + " points)\n");
  return kExitOk;
}

}  // namespace quorlin::cli
