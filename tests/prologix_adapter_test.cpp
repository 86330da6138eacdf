// The simulated Prologix/AR488 adapter in memory: every command's answer,
// its settings, the device clears, the restart, and what reaches the
// analyzer behind it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adapter/prologix_adapter.h"
#include "gpib/prologix/prologix_protocol.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::test {
namespace {

using adapter::PrologixAdapter;

const std::string kUnrecognized = std::string(PrologixAdapter::kUnrecognized) + "\r\n";
const std::string kIdn = std::string(sim::SimulatedAnalyzer::kIdentification) + "\n";

// A fresh adapter, just switched on, with the analyzer on its bus.
struct Bench {
  std::string Send(std::string_view bytes) {
    std::string out;
    adapter.Receive(bytes, out);
    return out;
  }
  sim::SimulatedAnalyzer analyzer{1};
  PrologixAdapter adapter{analyzer};
};

class PrologixAdapterTest : public ::testing::Test {
 protected:
  std::string Send(std::string_view bytes) { return bench.Send(bytes); }
  Bench bench;
  sim::SimulatedAnalyzer& analyzer = bench.analyzer;
  PrologixAdapter& adapter = bench.adapter;
};

TEST_F(PrologixAdapterTest, AnswersTheAddressedAnalyzerWithTheEotByteBehind) {
  EXPECT_EQ(Send("++mode 1\n++auto 0\n++eoi 0\n++eos 3\n++eot_enable 1\n++eot_char 4\n++read_tmo_ms 3000\n"), "");
  EXPECT_EQ(adapter.eos(), 3);
  EXPECT_EQ(adapter.eotChar(), 4);
  EXPECT_EQ(adapter.readTimeoutMs(), 3000);
  EXPECT_EQ(Send("++addr 16\nIDN?;\n++read eoi\n"), kIdn + "\x04");
  EXPECT_EQ(Send("++eot_char\n++addr\n++ver\n"), "4\r\n16\r\n" + std::string(PrologixAdapter::kVersion) + "\r\n");
  // Nothing waits: a read sends nothing, like the hardware on its timeout.
  EXPECT_EQ(Send("++read eoi\n"), "");
}

// Data for an address the analyzer does not listen at never reaches it, and
// no reply comes back.
TEST(PrologixAdapterAddress, DataForAnotherAddressReachesNoOne) {
  for (const char* addr : {"++addr 5\n", "++addr 16 96\n"}) {
    SCOPED_TRACE(addr);
    Bench b;
    b.Send("++eos 3\n");
    EXPECT_EQ(b.Send(std::string(addr) + "IDN?;\n++read eoi\n"), "");
    EXPECT_TRUE(b.analyzer.commandLog().empty());
  }
}

// Each row on an adapter just switched on: what it answers, byte for byte.
TEST(PrologixAdapterCommands, EveryCommandAnswersAsTheAdapterDoes) {
  const std::string version = std::string(PrologixAdapter::kVersion) + "\r\n";
  const struct {
    const char* name;
    const char* input;
    std::string answer;
  } cases[] = {
      {"power-on settings", "++mode\n++addr\n++auto\n++eoi\n++eos\n++eor\n++eot_enable\n++eot_char\n",
       "1\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n"},
      {"power-on settings, the rest", "++read_tmo_ms\n++savecfg\n++idn\n++srq\n", "500\r\n1\r\n0\r\n0\r\n"},
      {"settings set and answered",
       "++auto 1\n++eoi 0\n++eos 2\n++eor 7\n++eot_enable 1\n++eot_char 10\n++read_tmo_ms 32000\n++savecfg 0\n"
       "++auto\n++eoi\n++eos\n++eor\n++eot_enable\n++eot_char\n++read_tmo_ms\n++savecfg\n",
       "1\r\n0\r\n2\r\n7\r\n1\r\n10\r\n32000\r\n0\r\n"},
      {"commands in any case", "++ADDR 7\n++Addr\n", "7\r\n"},
      {"primary address", "++addr 16\n++addr\n", "16\r\n"},
      {"secondary address as Prologix gives it", "++addr 9 96\n++addr\n", "9 96\r\n"},
      {"secondary address as AR488 takes it", "++addr 5 0\n++addr\n++addr 5 30\n++addr\n", "5 96\r\n5 126\r\n"},
      {"a primary address alone drops the secondary", "++addr 5 3\n++addr 5\n++addr\n", "5\r\n"},
      {"addresses out of range", "++addr 31\n++addr 5 31\n++addr 5 127\n++addr x\n++addr\n",
       kUnrecognized + kUnrecognized + kUnrecognized + kUnrecognized + "0\r\n"},
      {"values out of range", "++eos 4\n++eot_char 256\n++read_tmo_ms 0\n++auto 3\n++mode 2\n++eor 8\n++idn 3\n",
       kUnrecognized + kUnrecognized + kUnrecognized + kUnrecognized + kUnrecognized + kUnrecognized +
           kUnrecognized},
      {"unknown commands", "++bogus\n++verbose\n++addr16\n", kUnrecognized + kUnrecognized + kUnrecognized},
      {"version in our own form", "++ver\n++ver real\n++ver 2\n", version + version + kUnrecognized},
      {"device-mode commands in controller mode", "++status\n++lon\n++status 64\n", kUnrecognized + kUnrecognized +
                                                                                       kUnrecognized},
      {"device mode", "++mode 0\n++status 72\n++status\n++lon 1\n++lon\n++mode\n", "72\r\n1\r\n0\r\n"},
      {"controller commands in device mode", "++mode 0\n++read eoi\n++spoll\n++clr\n++auto\n++srq\n",
       kUnrecognized + kUnrecognized + kUnrecognized + kUnrecognized + kUnrecognized},
      {"serial poll of every address", "++spoll all\n++allspoll\n++allspoll 3\n", "\r\n\r\n" + kUnrecognized},
      {"triggers", "++trg\n++trg 16\n++trg 16 96 5 7 100\n", ""},
      {"triggers out of range", "++trg 31\n++trg 16 96 97\n++trg 96\n++trg 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n",
       kUnrecognized + kUnrecognized + kUnrecognized + kUnrecognized},
      {"bus commands", "++ifc\n++dcl\n++clr\n++llo\n++llo all\n++loc\n++loc all\n", ""},
      {"bus commands with stray words", "++ifc 1\n++dcl 1\n++clr 1\n++llo some\n++loc some\n",
       kUnrecognized + kUnrecognized + kUnrecognized + kUnrecognized + kUnrecognized},
      {"the adapter answers *idn? itself", "++idn 1\n*idn?\n++idn 2\n*IDN?\n",
       "Quorlin-sim\r\nQuorlin-sim-000000001\r\n"},
      {"default settings back", "++addr 16 96\n++auto 1\n++default\n++addr\n++auto\n", "0\r\n0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    EXPECT_EQ(bench.Send(c.input), c.answer);
  }
}

TEST_F(PrologixAdapterTest, HelpListsEveryCommand) {
  const std::string help = "\r\n" + Send("++help\n");
  for (const char* command : {"++addr", "++auto", "++clr", "++dcl", "++eoi", "++eor", "++eos", "++eot_char",
                              "++eot_enable", "++idn", "++ifc", "++llo", "++loc", "++lon", "++mode", "++read",
                              "++read_tmo_ms", "++rst", "++savecfg", "++spoll", "++srq", "++status", "++trg", "++ver"})
    EXPECT_NE(help.find(std::string("\r\n") + command + " "), std::string::npos) << command;
  EXPECT_EQ(help.rfind("\r\n++addr ", 0), 0u);
  EXPECT_EQ(help.find(kUnrecognized), std::string::npos);
}

// Without *idn? answered by the adapter, it is data for the analyzer.
TEST_F(PrologixAdapterTest, IdnOffLeavesTheQueryToTheAnalyzer) {
  // Neither terminator nor EOI: the command waits for its ';'.
  Send("++addr 16\n++eos 3\n++eoi 0\n");
  EXPECT_EQ(Send("*idn?\n"), "");
  ASSERT_EQ(analyzer.ignoredCommands().size(), 0u);
  Send(";\n");
  ASSERT_EQ(analyzer.ignoredCommands().size(), 1u);
  EXPECT_EQ(analyzer.ignoredCommands()[0], "*IDN?");
}

// A device clear drops the reply nobody read and the half command received;
// SDC reaches only the addressed device, DCL every one.
TEST(PrologixAdapterClears, DropTheReplyAndTheHalfCommand) {
  const struct {
    const char* name;
    const char* clear;
    bool cleared;
  } cases[] = {
      {"nothing", "", false},
      {"SDC to the analyzer", "++clr\n", true},
      {"SDC to another address", "++addr 5\n++clr\n++addr 16\n", false},
      {"SDC to a secondary address it lacks", "++addr 16 96\n++clr\n++addr 16\n", false},
      {"DCL from another address", "++addr 5\n++dcl\n++addr 16\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.Send("++addr 16\n++eos 3\n++eoi 0\nIDN?;\n");
    bench.Send(c.clear);
    EXPECT_EQ(bench.Send("++read eoi\n"), c.cleared ? "" : kIdn);
    bench.Send("PO\n");
    bench.Send(c.clear);
    bench.Send("IN?;\n");
    EXPECT_EQ(bench.Send("++read eoi\n"), c.cleared ? "" : "+2.01000000000000E+002\n");
  }
}

TEST(PrologixAdapterRemote, LockoutAndLocalFollowTheAddress) {
  const struct {
    const char* name;
    const char* commands;
    bool remote;
  } cases[] = {
      {"local lockout of the analyzer", "++addr 16\n++llo\n", true},
      {"local lockout of another address", "++addr 5\n++llo\n", false},
      {"universal lockout addresses nobody", "++addr 16\n++llo all\n", false},
      {"go to local", "++addr 16\nPOIN?;\n++loc\n", false},
      {"go to local at another address", "++addr 16\nPOIN?;\n++addr 5\n++loc\n", true},
      {"every device local", "++addr 16\nPOIN?;\n++addr 5\n++loc all\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.Send("++eos 3\n");
    EXPECT_EQ(bench.Send(c.commands), "");
    EXPECT_EQ(bench.analyzer.remote(), c.remote);
  }
}

// ++rst restarts the adapter: the settings go back to power-on, whatever
// came behind the command is lost, and the server is told to drop input for
// the restart's pause, once.
TEST_F(PrologixAdapterTest, RestartTakesTheSettingsBackAndLosesTheRest) {
  Send("++addr 16\n++eos 3\n++auto 1\n++read_tmo_ms 3000\n");
  EXPECT_EQ(adapter.TakeResetPause().count(), 0);
  EXPECT_EQ(Send("++rst\nIDN?;\n++addr\n++ver\nPO"), "");
  EXPECT_EQ(adapter.settings().pad, 0);
  EXPECT_EQ(adapter.settings().autoRead, 0);
  EXPECT_EQ(adapter.readTimeoutMs(), 500);
  EXPECT_EQ(adapter.TakeResetPause(), PrologixAdapter::kResetPause);
  EXPECT_EQ(adapter.TakeResetPause().count(), 0);
  EXPECT_TRUE(analyzer.commandLog().empty());
  // The half line went with the restart.
  EXPECT_EQ(Send("++addr 16\n++eos 3\nIN?;\n++read eoi\n"), "");
  EXPECT_EQ(Send("++rst 1\n"), kUnrecognized);
}

TEST_F(PrologixAdapterTest, SerialPollAndSrqAnswerAsTheAdapterDoes) {
  Send("++eos 3\n++eot_enable 0\n");
  EXPECT_EQ(Send("++addr 16 96\n++addr\n"), "16 96\r\n");
  // Nothing answers at a secondary address: no status byte at all.
  EXPECT_EQ(Send("++spoll\n"), "");
  EXPECT_EQ(Send("++spoll 16\n"), "0\r\n");
  EXPECT_EQ(adapter.sad(), 96);  // polling another address leaves ++addr alone
  EXPECT_EQ(Send("++addr 16\n++addr\n++spoll\n"), "16\r\n0\r\n");
  // A reply waiting sets MAV until it is read.
  EXPECT_EQ(Send("IDN?;\n++spoll\n++srq\n"), "16\r\n0\r\n");
  Send("++read eoi\n");
  EXPECT_EQ(Send("++spoll 16\n"), "0\r\n");
  EXPECT_EQ(Send("++spoll 5\n++spoll 16 0\n"), "");
  EXPECT_EQ(Send("++spoll 16 95\n++spoll x\n"), kUnrecognized + kUnrecognized);
}

TEST_F(PrologixAdapterTest, EscapedDataReachesTheAnalyzerUnchanged) {
  Send("++eos 3\n++addr 16\n");
  Send(gpib::prologix::DataLine("REFP 7.500000E+000 ;"));
  ASSERT_EQ(analyzer.commandLog().size(), 1u);
  EXPECT_EQ(analyzer.commandLog()[0], "REFP 7.500000E+000");
  EXPECT_EQ(analyzer.settings().refPos, 7.5);
}

TEST_F(PrologixAdapterTest, ReadsUpToACharacterAndAutoReads) {
  Send("++eos 3\n++eoi 0\n++addr 16\n++eot_enable 0\nIDN?;\n");
  EXPECT_EQ(Send("++read 44\n"), "QUORLIN SIMULATED VNA,");
  EXPECT_EQ(Send("++read\n"), "SIM-2P,0001,1.0.0.1\n");
  Send("++auto 1\n");
  EXPECT_EQ(Send("POIN?;\n"), "+2.01000000000000E+002\n");
  // On query only: after a line that ends in '?'.
  Send("++auto 2\n");
  EXPECT_EQ(Send("POIN?;\n"), "");
  EXPECT_EQ(Send("++read eoi\n"), "+2.01000000000000E+002\n");
  EXPECT_EQ(Send("IDN?;POIN?\n"), kIdn);
}

// A data line longer than the adapter holds reaches the analyzer in pieces,
// with EOI and the EOS bytes only after its last byte: a 1601-point
// error-term block sent back whole is taken, not cut at the first piece.
TEST(PrologixAdapterEnd, ALongBlockEndsOnlyAtItsLastByte) {
  Bench bench;
  bench.analyzer.UseModelledTestSet();
  bench.analyzer.Receive("POIN 1601;");
  bench.analyzer.TakeCalibration(sim::CalType::kFullTwoPort);
  bench.Send("++eoi 1\n++eos 3\n++auto 0\n++addr 16\n");
  bench.Send(gpib::prologix::DataLine("FORM5;OUTPCALC01;"));
  const std::string block = bench.Send("++read eoi\n");
  ASSERT_GT(block.size(), gpib::prologix::kMaxLineBytes);
  bench.Send(gpib::prologix::DataLine("CALIFUL2;INPUCALC01;" + block));
  bench.Send(gpib::prologix::DataLine("OUTPERRO;"));
  EXPECT_EQ(bench.Send("++read eoi\n"), "0,\"NO ERRORS\"\n");
}

// EOI with the last byte ends a command that has no ';': the adapter passes
// END on when ++eoi is on, and only then.
TEST(PrologixAdapterEnd, EoiEndsACommandWithoutItsSeparator) {
  struct Row {
    const char* setup;
    bool answered;
  } const rows[] = {
      {"++eoi 1\n++eos 3\n", true},
      {"++eoi 0\n++eos 3\n", false},
      {"++eoi 0\n++eos 2\n", true},  // LF ends it too
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setup);
    Bench bench;
    bench.Send(std::string(row.setup) + "++addr 16\n++auto 0\nPOIN?\n");
    EXPECT_EQ(bench.Send("++read eoi\n"), row.answered ? "+2.01000000000000E+002\n" : "");
  }
}

}  // namespace
}  // namespace quorlin::test
