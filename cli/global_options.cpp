/*
 * Builds the table of options shared by all commands: each row's callback checks its value and
 * stores it through a reference into the caller's variables, which must outlive the table.
 */
#include "cli/global_options.h"

#include <chrono>
#include <cmath>

#include "gpib/timeout.h"

namespace quorlin::cli {

OptionTable GlobalOptionTable(GlobalOptions& options, bool& help, bool& version) {
  return {
      Value({"--bus"}, [&options](const std::string& bus) { options.bus = bus; }),
      Value({"--address"},
            [&options](const std::string& value) {
              options.address = ParseInt(value, "the address");
              if (options.address < 0 || options.address > 30) throw UsageError{"the address must lie in 0 to 30"};
            }),
      Value({"--timeout"},
            [&options](const std::string& value) {
              const double seconds = ParseDouble(value, "the timeout");
              // Written as a negated range so that NaN, for which both comparisons are false, is
              // refused too.
              if (!(seconds > 0 && seconds <= 1000))
                throw UsageError{"the timeout must lie above 0 and at most 1000 s"};
              // Rounding up keeps a tiny timeout from becoming zero: 0.0000001 s is 0.1
              // microseconds and turns into 1.
              options.timeoutCode = gpib::TimeoutCodeAtLeast(
                  std::chrono::microseconds(static_cast<long long>(std::ceil(seconds * 1e6))));
            }),
      Flag({"--trace"}, [&options] { options.trace = true; }),
      Flag({kHelpOptions[0], kHelpOptions[1]}, [&help] { help = true; }),
      Flag({"--version"}, [&version] { version = true; }),
  };
}

}  // namespace quorlin::cli
