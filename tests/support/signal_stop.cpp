#include "support/signal_stop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {

void ExpectSignalStopsTheMeasurement(const std::string& busString, int signal,
                                     const std::vector<std::string>& program) {
  ScratchDir dir;
  const std::string path = dir / "stopped.s2p";
  std::vector<std::string> argv = program.empty() ? std::vector<std::string>{CliPath()} : program;
  argv.insert(argv.end(), {"--bus", busString, "--trace", "measure", "-o", path});
  const ProcessResult r = RunProcess(argv, {}, {}, {}, SignalWhen{"\"OUTPDATA;\"", signal, 200});
  EXPECT_EQ(r.exitStatus, 130) << r.err;
  EXPECT_FALSE(std::filesystem::exists(path));
  std::vector<std::string> messages;  // what is not a trace line
  std::vector<std::string> calls;     // from the trace of the first trace read on
  // A Windows program's text ends its lines in CR LF.
  for (const std::string& line : SplitLines(Lf(r.err))) {
    if (!line.starts_with("ib"))
      messages.push_back(line);
    else if (!calls.empty() || line.starts_with("ibwrt(ud=16, \"OUTPDATA;\""))
      calls.push_back(line);
  }
  EXPECT_EQ(messages, std::vector<std::string>{"measurement cancelled: no file written"});
  ASSERT_FALSE(calls.empty()) << r.err;
  calls.erase(calls.begin());
  // The woken read, if it had begun; then the sequence's go-to-local and the driver's own at the end.
  if (calls.size() == 3) {
    EXPECT_TRUE(calls[0].starts_with("ibrd(ud=16, 80050) -> ibsta=0x8000 <ERR> iberr=EABO")) << calls[0];
    calls.erase(calls.begin());
  }
  ASSERT_EQ(calls.size(), 2u) << r.err;
  for (const std::string& call : calls) EXPECT_TRUE(call.starts_with("ibloc(ud=16) -> ibsta=0x0100 <CMPL>")) << call;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

}  // namespace quorlin::test
