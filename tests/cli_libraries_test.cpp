// quorlin-cli maps Qt only for the commands that draw.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

// The dynamic loader's own account of every library it maps, dlopen included.
std::string LoadedLibraries(std::vector<std::string> args, int& exitStatus) {
  args.insert(args.begin(), CliPath());
  const ProcessResult r = RunProcess(args, {"LD_DEBUG=libs", "QT_QPA_PLATFORM=offscreen"});
  exitStatus = r.exitStatus;
  return r.err;
}

TEST(CliLibraries, OnlyDrawingMapsQt) {
  const quorlin::test::ScratchDir dir;
  const std::string s2p = dir / "m.s2p";
  const struct {
    std::vector<std::string> args;
    bool drawing;
  } cases[] = {
      {{"--version"}, false},
      {{"--bus", "sim", "settings"}, false},
      {{"--bus", "sim", "measure", "-o", s2p}, false},
      {{"info", s2p}, false},
#ifdef QUORLIN_HAVE_PLOT
      {{"plot", s2p, "-o", dir / "p.png"}, true},
      {{"--bus", "sim", "measure", "-o", dir / "n.s2p", "--plot", dir / "n.png"}, true},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    int exitStatus = -1;
    const std::string log = LoadedLibraries(c.args, exitStatus);
    EXPECT_EQ(exitStatus, 0) << log;
    // Without the loader's report, finding no Qt would prove nothing.
    ASSERT_NE(log.find("libc.so.6"), std::string::npos) << log;
    EXPECT_EQ(log.find("libQt6") != std::string::npos, c.drawing);
    EXPECT_EQ(log.find("libquorlin-plot.so") != std::string::npos, c.drawing);
  }
}

}  // namespace
}  // namespace quorlin::test
