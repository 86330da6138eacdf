// quorlin-cli finds the plot module beside itself or at its installed place,
// and says which module failed and why when it cannot load it.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

namespace fs = std::filesystem;

void ExpectPicture(const std::string& path) {
  const QImage image(QString::fromStdString(path));
  EXPECT_EQ(image.size(), QSize(1000, 750)) << path;
}

TEST(PlotModule, AMovedInstallationDrawsThroughItsOwnModule) {
  const quorlin::test::ScratchDir dir;
  const ProcessResult install =
      RunProcess({QUORLIN_CMAKE, "--install", QUORLIN_BINARY_DIR, "--prefix", dir / "staged"});
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
  fs::rename(dir / "staged", dir / "moved");
  const std::string cli = dir / "moved/bin/quorlin-cli";

  const ProcessResult measure = RunProcess(
      {cli, "--bus", "sim", "measure", "-o", dir / "m.s2p", "--plot", dir / "m.png"}, {"LD_DEBUG=libs"});
  ASSERT_EQ(measure.exitStatus, 0) << measure.err;
  // The module loaded is the moved installation's, not the build tree's.
  const std::string module = dir / "moved/" QUORLIN_PLOT_MODULE_DIR "/libquorlin-plot.so";
  EXPECT_NE(measure.err.find("calling init: " + module + "\n"), std::string::npos) << "not loaded: " << module;
  EXPECT_EQ(measure.err.find("calling init: " QUORLIN_BINARY_DIR), std::string::npos);
  ExpectPicture(dir / "m.png");

  const ProcessResult plot = RunProcess({cli, "plot", dir / "m.s2p", "-o", dir / "p.png"});
  ASSERT_EQ(plot.exitStatus, 0) << plot.err;
  EXPECT_EQ(plot.err, "");
  ExpectPicture(dir / "p.png");
}

TEST(PlotModule, AMissingOrBrokenModuleIsNamedWithTheReason) {
  const struct {
    const char* name;
    const char* module;  // copied beside the program as the module; "" for none, "empty" for an empty file
    std::vector<std::string> messageParts;
  } cases[] = {
      {"Missing", "", {"cannot draw: the plot module libquorlin-plot.so is not installed (looked for ", "/bin/libquorlin-plot.so"}},
      {"Empty", "empty", {"cannot draw: the plot module ", "/bin/libquorlin-plot.so cannot be loaded: ", "file too short"}},
      {"Foreign", QUORLIN_FOREIGN_LIBRARY, {"/bin/libquorlin-plot.so does not export quorlin_plot_module_2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const quorlin::test::ScratchDir dir;
    fs::create_directory(dir / "bin");
    const std::string cli = dir / "bin/quorlin-cli";
    fs::copy_file(CliPath(), cli);
    if (std::string(c.module) == "empty") {
      dir.Write("bin/libquorlin-plot.so", "");
    } else if (*c.module) {
      fs::copy_file(c.module, dir / "bin/libquorlin-plot.so");
    }
    const std::string s2p = dir.Write("in.s2p", "# GHz S MA R 50\n1.0 0.5 0 0.5 0 0.5 0 0.5 0\n");

    const ProcessResult plot = RunProcess({cli, "plot", s2p, "-o", dir / "p.png"});
    EXPECT_EQ(plot.exitStatus, 1);
    for (const std::string& part : c.messageParts) EXPECT_NE(plot.err.find(part), std::string::npos) << plot.err;
    EXPECT_EQ(plot.err.rfind("quorlin-cli: cannot draw: ", 0), 0u) << plot.err;

    // Refused before the analyzer is touched: no measurement, no file.
    const ProcessResult measure =
        RunProcess({cli, "--bus", "sim", "measure", "-o", dir / "m.s2p", "--plot", dir / "m.png"});
    EXPECT_EQ(measure.exitStatus, 1);
    EXPECT_EQ(measure.err, plot.err);
    EXPECT_FALSE(fs::exists(dir / "m.s2p"));

    // The commands that do not draw are unaffected.
    EXPECT_EQ(RunProcess({cli, "--bus", "sim", "settings"}).exitStatus, 0);
  }
}

}  // namespace
}  // namespace quorlin::test
