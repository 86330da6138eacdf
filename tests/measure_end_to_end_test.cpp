// quorlin-cli measure on the simulated analyzer: the file it writes, read
// back by our reader and by scikit-rf, against the simulator's model.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/device_under_test.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"
#include "touchstone/touchstone_reader.h"

namespace quorlin::test {
namespace {

using quorlin::test::ReadWholeFile;
using quorlin::test::ScratchDir;

ProcessResult Cli(std::vector<std::string> args, const std::string& cwd = {}) {
  args.insert(args.begin(), CliPath());
  return RunProcess(args, {}, cwd);
}

// Length of the difference in the complex plane, so one bound covers errors in magnitude and phase
// together.
double Distance(Complex a, Complex b) { return std::hypot(a.real - b.real, a.imag - b.imag); }

TEST(MeasureEndToEnd, FilesAgreeWithTheSimulatedDevice) {
  for (const bool form5 : {false, true}) {
    SCOPED_TRACE(form5 ? "FORM5" : "FORM4");
    // A fresh folder for each format, so the second pass can't read back the first one's file.
    ScratchDir dir;
    const std::string path = dir / "dut.s2p";
    std::vector<std::string> args{"--bus", "sim", "measure", "-o", path};
    if (form5) args.push_back("--form5");
    const ProcessResult r = Cli(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "wrote " + path + " (201 points)\n");

    const TouchstoneResult read = ReadTouchstoneFile(path);
    ASSERT_TRUE(read) << read.error;
    const TouchstoneData& data = *read.data;
    ASSERT_EQ(data.frequencies.size(), 201u);
    EXPECT_DOUBLE_EQ(data.frequencies.front(), 300e3);
    EXPECT_DOUBLE_EQ(data.frequencies.back(), 3e9);
    // Six noise deviations, and the file's six decimals.
    const double tolerance = 6 * sim::DeviceUnderTest::kNoiseSigma * std::sqrt(2.0) + 1e-5;
    // All 4 x 201 = 804 values are held to the tolerance, whose sqrt(2) allows for noise in both
    // the real and the imaginary part. ASSERT ends the test at the first bad value instead of
    // printing hundreds.
    for (std::size_t i = 0; i < data.frequencies.size(); ++i)
      for (int s = 0; s < kSparamCount; ++s)
        ASSERT_LT(Distance(data.sparams[static_cast<std::size_t>(s)][i],
                           sim::DeviceUnderTest::Ideal(s, data.frequencies[i])),
                  tolerance)
            << "S-parameter " << s << " point " << i;

    // info reads the -3 dB points between the samples: 904.99 to 1105.09 MHz.
    const ProcessResult info = Cli({"info", path});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    // The expected texts are prefixes that leave the last digits free: 904.99 MHz matches "904.9",
    // and 1105.09 MHz, printed in GHz, matches "1.1050".
    EXPECT_NE(info.out.find("S21 lower -3 dB point: 904.9"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("S21 upper -3 dB point: 1.1050"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("S21 -3 dB bandwidth: 200.0"), std::string::npos) << info.out;
  }
}

TEST(MeasureEndToEnd, DefaultNameInTheCurrentFolder) {
  ScratchDir dir;
  const ProcessResult r = Cli({"--bus", "sim", "measure", "--user-info", "two\r\nlines"}, dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  // QVX_S2P_MMDDYYYY_HHMMSS.s2p
  EXPECT_EQ(names[0].size(), 27u);
  // 8 characters of prefix, 8 of date, an underscore and 6 of time make 23, where the extension
  // starts; its 4 bring the name to 27.
  EXPECT_EQ(names[0].rfind("QVX_S2P_", 0), 0u);
  EXPECT_EQ(names[0].substr(23), ".s2p");
  const std::string text = ReadWholeFile(dir / names[0]);
  // CR and LF each become a space. Left as they are, they would end the comment line and put
  // "lines" where a Touchstone reader expects data.
  EXPECT_NE(text.find("!User Info: two  lines \r\n"), std::string::npos);
}

TEST(MeasureEndToEnd, AFailedMeasurementWritesNoFile) {
  // Each fault must print its whole chain: the failing step, its indented reason, the outer step
  // with the same reason, and the closing line. For the short trace, 10050 bytes are 201 points of
  // 50 bytes, so 5000 is exactly 100 points and only the length gives it away.
  const struct {
    const char* bus;
    std::vector<std::string> messages;
  } cases[] = {
      // The read after "wait;" says what it waited for.
      {"sim:timeout=OUTPDATA",
       {"error in read sparam from channel",
        "  S11: no answer within 30 s from address 16 (1 sweep of 0.101 s expected)", "error reading all four sparams",
        "  S11: no answer within 30 s from address 16 (1 sweep of 0.101 s expected)",
        "measurement failed: no file written"}},
      {"sim:short=OUTPDATA",
       {"error in read sparam from channel", "  S11: trace of 5000 bytes, expected 10050 (FORM4, 201 points)",
        "error reading all four sparams", "  S11: trace of 5000 bytes, expected 10050 (FORM4, 201 points)",
        "measurement failed: no file written"}},
      {"sim:garbage=STOP?",
       {"error in FreqRange (read)", "  reply held no number: '#?\\x7f garbage, no number'",
        "error in VNA getconfig freq", "  reply held no number: '#?\\x7f garbage, no number'",
        "measurement failed: no file written"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bus);
    ScratchDir dir;
    // A file from an earlier run is already there; the failed measurement must neither truncate
    // nor replace it.
    const std::string path = dir.Write("old.s2p", "previous measurement\n");
    const ProcessResult r = Cli({"--bus", c.bus, "measure", "-o", path});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(SplitLines(r.err), c.messages);
    EXPECT_EQ(ReadWholeFile(path), "previous measurement\n");
    // The {} becomes a default directory_iterator, the end of the range. A count above 1 would
    // mean a temporary or partial file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

TEST(MeasureEndToEnd, AFailedSettingsReadIsReportedButTheTracesAreFiled) {
  ScratchDir dir;
  const std::string path = dir / "m.s2p";
  // Unlike a failed trace or frequency read, a failed REFP? costs only the exit status: it is 1
  // although the file is written, so that status alone doesn't mean there is no file.
  const ProcessResult r = Cli({"--bus", "sim:timeout=REFP?", "measure", "-o", path});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(SplitLines(r.err),
            (std::vector<std::string>{"error in refpos", "  no answer within 30 s from address 16"}));
  EXPECT_EQ(r.out, "wrote " + path + " (201 points)\n");
  EXPECT_EQ(SplitLines(ReadWholeFile(path), "\r\n").size(), 7u + 201u);
}

TEST(MeasureEndToEnd, OptionsReachTheBus) {
  ScratchDir dir;
  const ProcessResult r =
      Cli({"--bus", "sim", "--trace", "--timeout", "3", "measure", "--channel", "2", "-o", dir / "c2.s2p"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // --trace puts the bus calls on standard error, where they can be searched. The 3 s arrive as
  // 12, the GPIB driver's code for that timeout, not as a number of seconds.
  EXPECT_NE(r.err.find("ibdev(board=0, pad=16, sad=0x00, tmo=12,"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ibwrt(ud=16, \"CHAN2;\", 6)"), std::string::npos);
  // Selecting channel 1 at any point would work against the option, so it must not occur at all.
  EXPECT_EQ(r.err.find("\"CHAN1;\""), std::string::npos);
}

// --average and --ifbw are set up before the readout and stay; the full
// header says what the analyzer took, and every trace is a complete average.
TEST(MeasureEndToEnd, AveragingAndTheIfBandwidthAreSetAndFiled) {
  ScratchDir dir;
  const std::string path = dir / "avg.s2p";
  const ProcessResult r = Cli({"--bus", "sim:sweep_s=2,timescale=100", "--trace", "measure", "--average", "16",
                               "--ifbw", "1500", "--header", "full", "-o", path});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // Only presence is checked here, not order. NUMG 16 matches the averaging factor, so the average
  // restarted by AVERREST gets all its 16 sweeps; SING would take just one, hence its absence is
  // checked below.
  for (const char* sent : {"\"IFBW 1.500000E+003 ;\"", "\"IFBW?;\"", "\"AVERFACT 1.600000E+001 ;\"", "\"AVERON;\"",
                           "\"AVERO?;\"", "\"AVERREST;\"", "\"OPC?;NUMG 16;\""})
    EXPECT_NE(r.err.find(sent), std::string::npos) << sent;
  EXPECT_EQ(r.err.find("\"SING;\""), std::string::npos);
  // 3000 in the header shows that it holds the analyzer's own setting and not the 1500 asked for.
  const std::string file = ReadWholeFile(path);
  // The analyzer's next step up from 1500 Hz.
  for (const char* line : {"! IF bandwidth: 3000 Hz\r\n", "! Averaging: factor 16, on\r\n", "! Sweep time: 2 s\r\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file.substr(0, 800);
}

TEST(MeasureEndToEnd, ScikitRfReadsOurFile) {
  // An independent reader catches a mistake that our writer and reader share, such as two
  // S-parameters swapped in both.
  const char* python = "/usr/bin/python3";
  ASSERT_TRUE(std::filesystem::exists(python)) << "install python3-scikit-rf";
  ScratchDir dir;
  const std::string path = dir / "dut.s2p";
  ASSERT_EQ(Cli({"--bus", "sim", "measure", "--form5", "-o", path}).exitStatus, 0);
  // With -c, the path after the script is sys.argv[1]. A row is the word "row", the frequency and
  // eight numbers; repr of a float prints enough digits to read the same double back.
  const ProcessResult r = RunProcess(
      {python, "-c",
       "import sys, warnings\n"
       "warnings.simplefilter('ignore')\n"
       "import skrf\n"
       "n = skrf.Network(sys.argv[1])\n"
       "for k, f in enumerate(n.f):\n"
       "    print('row', repr(f), ' '.join(repr(float(v)) for s in n.s[k].T.flatten() for v in (s.real, s.imag)))\n",
       path});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const TouchstoneResult ours = ReadTouchstoneFile(path);
  ASSERT_TRUE(ours) << ours.error;
  std::istringstream rows(r.out);
  std::string line;
  std::size_t point = 0;
  while (std::getline(rows, line)) {
    if (line.rfind("row ", 0) != 0) continue;  // skrf may print its own warnings
    std::istringstream fields(line.substr(4));
    double f = 0;
    fields >> f;
    // Extra rows would index past our data, so the test stops here.
    ASSERT_LT(point, ours.data->frequencies.size());
    EXPECT_NEAR(f, ours.data->frequencies[point], 1e-3);
    // skrf's s[k] is the 2x2 matrix; .T.flatten() gives S11, S21, S12, S22.
    for (int s = 0; s < kSparamCount; ++s) {
      double re = 0, im = 0;
      fields >> re >> im;
      const Complex v = ours.data->sparams[static_cast<std::size_t>(s)][point];
      EXPECT_NEAR(re, v.real, 1e-9) << "point " << point << " S" << s;
      EXPECT_NEAR(im, v.imag, 1e-9) << "point " << point << " S" << s;
    }
    ++point;
  }
  // Without this count, output with no rows at all would pass.
  EXPECT_EQ(point, 201u);
}

}  // namespace
}  // namespace quorlin::test
