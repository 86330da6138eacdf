// convert: a network file rewritten in another layout or as another type.

#include <cstdio>

#include "base/file_replace.h"
#include "base/write_errors.h"
#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/touchstone_args.h"
#include "files/network_file.h"

namespace quorlin::cli {

// Works strictly in the order parse, read, check, format, write. The whole output text exists in
// memory before WriteWholeFile is called, so an input that cannot be read or formatted ends the
// command before that call.
int RunConvert(CliSession* /*no bus*/, const std::vector<std::string>& args) {
  NetworkFileOptions file;
  LayoutGiven layoutGiven;
  std::optional<NetworkFileType> fileType;
  // The rows fill these three locals while the arguments are parsed, so the locals must outlive
  // the table.
  OptionTable options = TouchstoneLayoutOptions(file.layout, fileType, layoutGiven);
  options.push_back(Value({"--header"}, [&file](const std::string& value) {
    if (value != "full" && value != "plain") throw UsageError{"--header must be plain or full, not \"" + value + "\""};
    file.csvComments = value == "full";
  }));
  const auto [input, output] = ParseInOutFiles(args, "OUT", std::move(options));
  // Waits until parsing is over, because the choice weighs the output name, an explicitly asked
  // type and the layout options that were given.
  file.type = ChooseFileType(output, fileType, file.layout, layoutGiven);

  const Result<NetworkFile> read = ReadNetworkFile(input);
  if (!read) {
    PrintLine(stderr, read.failure().text);
    return kExitFailure;
  }
  const NetworkFile& network = *read;
  // A Touchstone name carries the port count (.s2p for two ports), which can be compared only once
  // the network is read.
  if (file.type == NetworkFileType::kTouchstone) {
    if (const Result<void> named = CheckPortCountName(output, network.ports); !named) {
      PrintLine(stderr, named.failure().text);
      return kExitFailure;
    }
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
  file.measured = network.measured;
  const Result<std::string> text = FormatNetworkFile(network, network.comments, file);
  if (!text) {
    sink(MessageKind::kFailure, text.failure().text, {});
    return kExitFailure;
  }
  // Asked before the write, which may give the path a new file.
  std::FILE* news = IsStandardOutput(output) ? stderr : stdout;
  if (!WriteWholeFile(output, *text, sink)) return kExitFailure;
  // With the network itself on standard output this line goes to stderr, so a pipe receives
  // nothing but the file's text.
  WriteText(news, "wrote " + output + " (" + std::to_string(network.points()) + " points)\n");
  return kExitOk;
}

}  // namespace quorlin::cli
