// measure: the four S-parameters into a Touchstone file.

#include <cstdio>

#include "analyzer/measurement.h"
#include "cli/commands.h"
#include "touchstone/s2p_writer.h"
#include "touchstone/timestamp.h"

namespace quorlin::cli {

int RunMeasure(CliSession* session, const std::vector<std::string>& args) {
  // One timestamp names the file and dates its header.
  const Timestamp timestamp = LocalNow();
  std::string path = MakeDefaultS2pName(timestamp);
  std::string userInfo = "I'm lazy";
  bool form5 = false;
  bool displaySettings = false;
  int channel = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o" || arg == "--output") {
      path = TakeValue(args, i, arg);
      if (path.empty()) throw UsageError{"the output file name is empty"};
    } else if (arg == "--user-info") {
      userInfo = TakeValue(args, i, arg);
    } else if (arg == "--form5") {
      form5 = true;
    } else if (arg == "--display-settings") {
      displaySettings = true;
    } else if (arg == "--channel") {
      channel = ParseInt(TakeValue(args, i, arg), "the channel");
      if (channel != 1 && channel != 2) throw UsageError{"the channel must be 1 or 2"};
    } else {
      throw UsageError{"unexpected argument \"" + arg + "\""};
    }
  }

  CNetworkAnalyzer& va = session->analyzer();
  va.displaySettings = displaySettings;
  va.useForm5 = form5;
  if (!MeasureAllFourSparams(va, session->address(), channel)) {
    // Traces from a failed read may mix old and new data: never file them.
    session->Fail("measurement failed: no file written");
    return session->ExitStatus();
  }
  if (WriteS2pFile(path, timestamp, userInfo, va, session->sink()))
    std::printf("wrote %s (%d points)\n", path.c_str(), va.numPoints);
  return session->ExitStatus();
}

}  // namespace quorlin::cli
