// Frequencies as people type them: units, their letters alone, any case.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/frequency_text.h"
#include "support/run_process.h"

namespace quorlin::test {
namespace {

TEST(FrequencyText, AcceptedAndRefusedForms) {
  const struct {
    const char* text;
    std::optional<double> hz;  // nullopt: refused
  } rows[] = {
      {"2e9", 2e9},
      {"300000", 300e3},
      {"1G", 1e9},
      {"1g", 1e9},
      {"100M", 100e6},
      {"100m", 100e6},  // mega: no frequency is typed in millihertz
      {"10k", 10e3},
      {"10K", 10e3},
      {"1.5GHz", 1.5e9},
      {"1.5ghz", 1.5e9},
      {"1.5 GHz", 1.5e9},
      {"300kHz", 300e3},
      {"300KHZ", 300e3},
      {"450mHz", 450e6},
      {"50Hz", 50},
      {"1.234567G", 1234567000},  // the decimal itself, not 1.234567 times 1e9
      {"2.5e-3G", 2.5e6},
      {"4.1e0G", 4.1e9},  // rounded once, not 4.1 rounded and then scaled
      {"2.01e0G", 2.01e9},
      {"0", 0},
      {"-1k", -1e3},  // the sweep's own check refuses it, with its own words
      {"", std::nullopt},
      {"G", std::nullopt},
      {"GHz", std::nullopt},
      {" 1G", std::nullopt},
      {"1GG", std::nullopt},
      {"1 parsec", std::nullopt},
      {"1T", std::nullopt},
      {"1,5G", std::nullopt},
      {"+1G", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"inf", std::nullopt},
      {"nanM", std::nullopt},
      {"infk", std::nullopt},
      {"nan", std::nullopt},
      {"1e308G", std::nullopt},  // beyond a double
  };
  for (const auto& row : rows) EXPECT_EQ(ParseFrequencyText(row.text), row.hz) << "\"" << row.text << "\"";
}

// The simulator's start= and stop= read frequencies the same way.
TEST(FrequencyText, TheSimulatorsRangeTakesUnits) {
  const ProcessResult r = RunProcess({CliPath(), "--bus", "sim:start=1.5G,stop=2GHz", "settings"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.out.find("start freq = 1500000000.000000\nstop freq = 2000000000.000000\n"), std::string::npos) << r.out;
  const ProcessResult refused = RunProcess({CliPath(), "--bus", "sim:start=1.5 parsecs", "settings"});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(refused.err.find("sim: start=1.5 parsecs: the frequency must be a number of Hz, or with a unit (300kHz, 1.5G)"),
            std::string::npos)
      << refused.err;
}

// Every frequency option of measure reads its value the same way, and the
// analyzer is sent the number the text means.
TEST(FrequencyText, EveryFrequencyOptionTakesUnits) {
  const struct {
    std::vector<std::string> options;
    const char* sent;
  } rows[] = {
      {{"--start", "1G"}, "\"STAR 1.000000E+009 ;\""},
      {{"--start", "100m"}, "\"STAR 1.000000E+008 ;\""},
      {{"--stop", "1.5GHz"}, "\"STOP 1.500000E+009 ;\""},
      {{"--stop", "2500K"}, "\"STOP 2.500000E+006 ;\""},
      {{"--ifbw", "1k"}, "\"IFBW 1.000000E+003 ;\""},
      {{"--ifbw", "0.3kHz"}, "\"IFBW 3.000000E+002 ;\""},
      {{"--ifbw", "6K"}, "\"IFBW 6.000000E+003 ;\""},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args{CliPath(), "--trace", "--bus", "sim", "measure", "-o", "-"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const ProcessResult r = RunProcess(args);
    EXPECT_EQ(r.exitStatus, 0) << row.options[1] << ": " << r.err;
    EXPECT_NE(r.err.find(row.sent), std::string::npos) << row.options[1] << " did not send " << row.sent;
  }
  const ProcessResult refused = RunProcess({CliPath(), "--bus", "sim", "measure", "-o", "-", "--ifbw", "1 parsec"});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(refused.err.find("the IF bandwidth"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace quorlin::test
