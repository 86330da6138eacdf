/*
 * Drives the simulated GPIB bus through its driver-style calls and checks the status bits, error
 * code, byte count and simulated clock they leave behind. Write and Read wrap ibwrt and ibrd; the
 * outcome stays in the bus status, which the next call replaces, so it has to be checked first.
 * Timeouts are measured on the analyzer's own clock, so their cost can be compared exactly. The
 * later tests build buses from option strings through the factory, judge each option by its effect
 * or its error text, and hold the help text against the usage line and the README.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/bus_factory.h"
#include "simulator/sim_bus.h"
#include "gpib/status.h"
#include "gpib/timeout.h"
#include "simulator/simulated_analyzer.h"
#include "support/sim_trace_reader.h"

namespace quorlin::test {
namespace {

using namespace quorlin::gpib;

using std::chrono::microseconds;
using std::chrono::seconds;

int Write(Bus& bus, int ud, std::string_view text) { return bus.ibwrt(ud, text.data(), static_cast<long>(text.size())); }

// Reads up to max bytes and cuts the buffer to the count the bus reported. The result of ibrd is
// not returned: a timeout with nothing read shows as an empty string, and the reason stays in the
// bus status.
std::string Read(Bus& bus, int ud, long max = 100000) {
  std::string out(static_cast<std::size_t>(max), '\0');
  bus.ibrd(ud, out.data(), max);
  // A negative count converted to size_t would ask for an enormous string, so it is held at 0
  // first.
  out.resize(static_cast<std::size_t>(std::max(0L, bus.status().ibcntl)));
  return out;
}

// googletest builds a new fixture for each test, so no descriptor or clock time carries over from
// one test to the next.
class SimBusTest : public ::testing::Test {
 protected:
  // The last two arguments, EOI with the last byte and the EOS mode, are off, so a command written
  // here needs its own ';' to be run.
  int Open(int pad = 16, int tmo = kT30s) { return bus.ibdev(0, pad, 0, tmo, 0, 0); }
  microseconds Now() { return bus.analyzer().clock().Now(); }
  // Compares names instead of numbers so that a failure prints the bits in words. iberr is checked
  // only when ERR is expected; otherwise the argument is ignored and callers pass 0.
  void ExpectStatus(int ibsta, int iberr, long ibcntl) {
    EXPECT_EQ(StatusBitNames(bus.status().ibsta), StatusBitNames(ibsta));
    if ((ibsta & ERR) != 0) {
      EXPECT_EQ(ErrorCodeName(bus.status().iberr), ErrorCodeName(iberr));
    }
    EXPECT_EQ(bus.status().ibcntl, ibcntl);
  }
  sim::SimBus bus;
};

TEST_F(SimBusTest, DescriptorsStartAt16AndCloseForGood) {
  const int first = Open();
  EXPECT_EQ(first, 16);
  ExpectStatus(CMPL, 0, 0);
  EXPECT_EQ(Open(), 17);
  EXPECT_EQ(bus.ibonl(first, 0), CMPL);
  EXPECT_EQ(bus.openDescriptors(), 1u);
  char byte = 0;
  // Descriptor 16 is closed by now and 99 was never opened. Both must give EDVR, and closing 16 a
  // second time is an error too.
  const std::function<int()> calls[] = {
      [&] { return Write(bus, first, "IDN?;"); }, [&] { return bus.ibrd(first, &byte, 1); },
      [&] { return bus.ibconfig(first, IbcTMO, 11); }, [&] { return bus.ibloc(first); },
      [&] { return bus.ibonl(first, 0); }, [&] { return Write(bus, 99, "IDN?;"); },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(call(), ERR);
    EXPECT_EQ(bus.status().iberr, EDVR);
  }
  EXPECT_EQ(Now(), microseconds(0)) << "a bad descriptor does not wait";
  // Descriptor 17 is still open, so getting 16 back shows that a gap below it is filled before a
  // new number is used.
  EXPECT_EQ(Open(), 16) << "the lowest free descriptor is handed out again";
}

TEST_F(SimBusTest, OpeningChecksItsArguments) {
  struct Row { int board, pad, sad, tmo; bool ok; };
  // The rows sit on the edges of the ranges: primary address 0 to 30, timeout code 0 to 17, and
  // secondary address either 0 or 0x60 to 0x7E. So 0x5F and 0x7F, one step outside, are refused,
  // as is 5.
  const Row rows[] = {
      {0, 16, 0, 14, true},    {0, 0, 0, 0, true},      {0, 30, 0x7E, 17, true}, {0, 5, 0x60, 1, true},
      {1, 16, 0, 14, false},   {-1, 16, 0, 14, false},  {0, -1, 0, 14, false},   {0, 31, 0, 14, false},
      {0, 16, 5, 14, false},   {0, 16, 0x5F, 14, false}, {0, 16, 0x7F, 14, false}, {0, 16, 0, -1, false},
      {0, 16, 0, 18, false},
  };
  for (const Row& r : rows) {
    // With a new bus per row, success must give 16 again and a refusal must leave no descriptor
    // behind.
    sim::SimBus b;
    const int ud = b.ibdev(r.board, r.pad, r.sad, r.tmo, 0, 0);
    if (r.ok) {
      EXPECT_EQ(ud, 16) << r.board << " " << r.pad << " " << r.sad << " " << r.tmo;
      EXPECT_EQ(b.status().ibsta, CMPL);
    } else {
      EXPECT_EQ(ud, -1) << r.board << " " << r.pad << " " << r.sad << " " << r.tmo;
      EXPECT_EQ(b.status().ibsta, ERR);
      EXPECT_EQ(b.status().iberr, EARG);
      EXPECT_EQ(b.openDescriptors(), 0u);
    }
  }
}

TEST_F(SimBusTest, QueryAndReplyWithEndOnTheLastByte) {
  const int ud = Open();
  EXPECT_EQ(Write(bus, ud, "IDN?;"), CMPL);
  ExpectStatus(CMPL, 0, 5);
  const std::string idn = std::string(sim::SimulatedAnalyzer::kIdentification) + "\n";
  EXPECT_EQ(Read(bus, ud), idn);
  ExpectStatus(CMPL | END, 0, static_cast<long>(idn.size()));

  // A read that fills its count first leaves the rest, without END.
  Write(bus, ud, "IDN?;");
  EXPECT_EQ(Read(bus, ud, 10), idn.substr(0, 10));
  ExpectStatus(CMPL, 0, 10);
  // The unread bytes stay queued between calls, and END arrives with the last of them; the two
  // counts, 10 and the size less 10, add up to the whole reply.
  EXPECT_EQ(Read(bus, ud), idn.substr(10));
  ExpectStatus(CMPL | END, 0, static_cast<long>(idn.size() - 10));
  EXPECT_EQ(Now(), microseconds(0));
}

// The analyzer ends a command with a write's last byte when the descriptor
// sends EOI with it, or with the EOS byte when EOI goes with that.
TEST(SimBusEnds, AWriteEndsACommandWhereItAssertsEoi) {
  struct Row {
    const char* name;
    int sendEoi;
    int eosmode;
    int eot;  // an IbcEOT change after opening; -1 none
    bool answers;
  };
  const Row rows[] = {
      {"EOI with the last byte", 1, 0, -1, true},
      {"no EOI", 0, 0, -1, false},
      {"EOI set by ibconfig", 0, 0, 1, true},
      {"EOI cleared by ibconfig", 1, 0, 0, false},
      {"EOI with the EOS byte '?'", 0, XEOS | '?', -1, true},
      {"EOS byte without EOI", 0, REOS | '?', -1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    sim::SimBus b;
    const int ud = b.ibdev(0, 16, 0, 11, r.sendEoi, r.eosmode);
    if (r.eot >= 0) {
      EXPECT_EQ(b.ibconfig(ud, IbcEOT, r.eot), CMPL);
    }
    // There is no ';' here, so the command runs only if EOI marks its end. Otherwise no reply is
    // queued and the read below times out empty.
    EXPECT_EQ(Write(b, ud, "IDN?"), CMPL);
    EXPECT_EQ(Read(b, ud), r.answers ? std::string(sim::SimulatedAnalyzer::kIdentification) + "\n" : "");
    EXPECT_EQ(b.status().ibsta, r.answers ? CMPL | END : ERR | TIMO);
  }
}

TEST_F(SimBusTest, ReadWithNothingWaitingTimesOutOnTheSimulatedClock) {
  struct Row { int code; microseconds cost; };
  // Code 11 stands for 1 s, 17 for 1000 s and 1 for 10 microseconds. Code 0 costs no time and
  // still ends in a timeout.
  const Row rows[] = {{kT30s, seconds(30)}, {11, seconds(1)}, {17, seconds(1000)}, {1, microseconds(10)}, {0, microseconds(0)}};
  for (const Row& r : rows) {
    sim::SimBus b;
    const int ud = b.ibdev(0, 16, 0, kT30s, 0, 0);
    // The descriptor was opened with 30 s, so the rows with another cost also prove that ibconfig
    // replaced that timeout.
    EXPECT_EQ(b.ibconfig(ud, IbcTMO, r.code), CMPL);
    char buffer[16];
    EXPECT_EQ(b.ibrd(ud, buffer, sizeof buffer), ERR | TIMO) << r.code;
    EXPECT_EQ(b.status().iberr, EABO);
    EXPECT_EQ(b.status().ibcntl, 0);
    EXPECT_EQ(b.analyzer().clock().Now(), r.cost) << r.code;
  }
}

TEST_F(SimBusTest, NoListenerAtAnotherAddress) {
  // The second pair has the right primary address but a secondary one the analyzer does not answer
  // to, so matching the primary alone is not enough.
  for (const auto& [pad, sad] : {std::pair{5, 0}, std::pair{16, 0x60}}) {
    sim::SimBus b;
    const int ud = b.ibdev(0, pad, sad, kT30s, 0, 0);
    ASSERT_EQ(ud, 16);
    EXPECT_EQ(Write(b, ud, "DEBU ON;"), ERR);
    EXPECT_EQ(b.status().iberr, ENOL);
    EXPECT_EQ(b.status().ibcntl, 0);
    char byte;
    EXPECT_EQ(b.ibrd(ud, &byte, 1), ERR | TIMO);
    // This is exactly one timeout: the write without a listener fails at once with ENOL, while the
    // read waits its full 30 s.
    EXPECT_EQ(b.analyzer().clock().Now(), seconds(30));
    EXPECT_TRUE(b.analyzer().commandLog().empty());
    // Re-addressing the descriptor reaches the analyzer.
    EXPECT_EQ(b.ibconfig(ud, IbcPAD, 16), CMPL);
    EXPECT_EQ(b.ibconfig(ud, IbcSAD, 0), CMPL);
    EXPECT_EQ(Write(b, ud, "DEBU ON;"), CMPL);
  }
}

TEST_F(SimBusTest, ConfigAcceptsTheKnownOptionsOnly) {
  const int ud = Open();
  struct Row { int option, value; bool ok; };
  // The refused values lie just outside what is allowed: the EOS character is one byte, so 256
  // fails, and EOT is a switch, so 2 fails. Timeout and address limits match those of ibdev.
  const Row rows[] = {
      {IbcEOSwrt, 0, true}, {IbcEOSrd, 0, true}, {IbcEOSchar, 0, true}, {IbcEOT, 0, true}, {IbcEOScmp, 0, true},
      {IbcEOSchar, 255, true}, {IbcTMO, 17, true}, {IbcPAD, 30, true}, {IbcSAD, 0x7E, true},
      {IbcEOSchar, 256, false}, {IbcEOT, 2, false}, {IbcTMO, 18, false}, {IbcPAD, 31, false}, {IbcSAD, 1, false},
      {0, 0, false}, {99, 0, false}, {-1, 0, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(bus.ibconfig(ud, r.option, r.value), r.ok ? CMPL : ERR) << r.option << "=" << r.value;
    if (!r.ok) {
      EXPECT_EQ(bus.status().iberr, EARG) << r.option;
    }
  }
  // Option and value are both valid here, so the descriptor is what gets reported: EDVR, not EARG.
  EXPECT_EQ(bus.ibconfig(42, IbcTMO, 11), ERR);
  EXPECT_EQ(bus.status().iberr, EDVR);
}

TEST_F(SimBusTest, EndOfStringCharacterEndsAReadWhenEnabled) {
  const int ud = Open();
  Write(bus, ud, "OUTPDATA;");
  EXPECT_EQ(bus.ibconfig(ud, IbcEOSchar, '\n'), CMPL);
  EXPECT_EQ(bus.ibconfig(ud, IbcEOSrd, 1), CMPL);
  // The reply is 201 lines of 50 bytes. With '\n' as the end character the first read stops after
  // one line and reports END although 200 lines are still queued; with it off, the second read
  // takes the other 10000 bytes.
  EXPECT_EQ(Read(bus, ud).size(), 50u);
  EXPECT_EQ(bus.status().ibsta, CMPL | END);
  EXPECT_EQ(bus.ibconfig(ud, IbcEOSrd, 0), CMPL);
  EXPECT_EQ(Read(bus, ud).size(), 50u * 200u);
}

TEST_F(SimBusTest, WholeTraceArrivesInOneRead) {
  const int ud = Open();
  Write(bus, ud, "POIN 1601;S21;form4;SING;wait;OUTPDATA;");
  const std::string form4 = Read(bus, ud, 80050);
  // 1601 points of 50 bytes make 80050, the very count asked for. END must still be set, because
  // the last byte of the reply was taken.
  ExpectStatus(CMPL | END, 0, 80050);
  Write(bus, ud, "form5;OUTPDATA;");
  const std::string form5 = Read(bus, ud, 80050);
  // 4 + 1601 * 8 = 12812: four leading bytes, then two 4-byte floats per point.
  ExpectStatus(CMPL | END, 0, 12812);
  const auto v4 = quorlin::test::ReadForm4(form4);
  const auto v5 = quorlin::test::ReadForm5(form5);
  ASSERT_TRUE(v4 && v5);
  // No sweep was asked for between the two outputs, so they carry the same data. The text value is
  // narrowed to float to match the precision of the binary one.
  EXPECT_EQ(static_cast<float>((*v4)[800].real), (*v5)[800].real);
}

TEST_F(SimBusTest, GoToLocal) {
  const int ud = Open();
  Write(bus, ud, "WAIT;");
  EXPECT_TRUE(bus.analyzer().remote());
  EXPECT_EQ(bus.ibloc(ud), CMPL);
  EXPECT_FALSE(bus.analyzer().remote());
  EXPECT_EQ(bus.ibloc(0), CMPL) << "descriptor 0 is the board";
}

TEST_F(SimBusTest, BadBuffersAreRefused) {
  const int ud = Open();
  EXPECT_EQ(bus.ibwrt(ud, nullptr, 5), ERR);
  EXPECT_EQ(bus.status().iberr, EARG);
  EXPECT_EQ(bus.ibwrt(ud, "x", -1), ERR);
  EXPECT_EQ(bus.ibrd(ud, nullptr, 5), ERR);
  EXPECT_EQ(bus.status().iberr, EARG);
  // A refused transfer must stop before the analyzer receives a command, so its log stays empty.
  EXPECT_TRUE(bus.analyzer().commandLog().empty());
}

// Each option in the string must reach the backend: every row builds the bus
// through the factory and shows the option's effect.
TEST(SimBusOptions, EveryOptionReachesTheBackend) {
  // Opens a new descriptor per call and leaves it open. The analyzer keeps its state between
  // calls, so a row can ask several things of one bus and then check the status of the last read.
  const auto ask = [](sim::SimBus& b, std::string_view command, long max = 100000) {
    const int ud = b.ibdev(0, 16, 0, kT30s, 0, 0);
    Write(b, ud, command);
    return Read(b, ud, max);
  };
  const auto trace = [&](sim::SimBus& b) { return ask(b, "S21;SING;wait;OUTPDATA;"); };
  struct Row {
    const char* busString;
    std::function<void(sim::SimBus&)> check;
  };
  const Row rows[] = {
      {"sim", [&](sim::SimBus& b) {
         // The bare string must behave like a default-built SimBus, down to the same trace bytes.
         sim::SimBus plain;
         EXPECT_EQ(trace(b), trace(plain));
         EXPECT_EQ(ask(b, "POIN?;"), "+2.01000000000000E+002\n");
       }},
      {"sim:seed=5", [&](sim::SimBus& b) {
         sim::SimBus same(5), other(1);
         const std::string t = trace(b);
         EXPECT_EQ(t, trace(same));
         EXPECT_NE(t, trace(other));
       }},
      {"sim:points=0", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "POIN?;"), "+0.00000000000000E+000\n"); }},
      {"sim:points=1", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "POIN?;"), "+1.00000000000000E+000\n"); }},
      {"sim:points=1601", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "POIN?;"), "+1.60100000000000E+003\n"); }},
      {"sim:points=5000", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "POIN?;"), "+5.00000000000000E+003\n"); }},
      {"sim:nolistener", [&](sim::SimBus& b) {
         const int ud = b.ibdev(0, 16, 0, kT30s, 0, 0);
         EXPECT_EQ(Write(b, ud, "IDN?;"), ERR);
         EXPECT_EQ(b.status().iberr, ENOL);
       }},
      {"sim:seed=2,nolistener", [&](sim::SimBus& b) {
         const int ud = b.ibdev(0, 16, 0, kT30s, 0, 0);
         EXPECT_EQ(Write(b, ud, "IDN?;"), ERR);
       }},
      {"sim:timeout=IDN?", [&](sim::SimBus& b) {
         EXPECT_EQ(ask(b, "IDN?;"), "");
         EXPECT_EQ(b.status().ibsta, ERR | TIMO);
         EXPECT_EQ(b.analyzer().clock().Now(), seconds(30));
         // The fault is tied to one command: IDN? runs into the 30 s timeout, yet POIN? on the
         // same bus is answered.
         EXPECT_EQ(ask(b, "POIN?;"), "+2.01000000000000E+002\n");
       }},
      {"sim:TIMEOUT=idn?", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "IDN?;"), ""); }},
      {"sim:garbage=POIN?", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "POIN?;"), sim::SimBus::kGarbageReply); }},
      {"sim:nan=STAR?", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "STAR?;"), sim::SimBus::kNanReply); }},
      {"sim:huge=SPAN?", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "SPAN?;"), sim::SimBus::kHugeReply); }},
      {"sim:short=OUTPDATA", [&](sim::SimBus& b) { EXPECT_EQ(trace(b).size(), 50u * 100u); }},
      {"sim:nonfinite=OUTPDATA", [&](sim::SimBus& b) {
         const auto v = quorlin::test::ReadForm4(trace(b));
         ASSERT_TRUE(v);
         EXPECT_TRUE(std::isnan((*v)[0].real));
       }},
      {"sim:vanish=SING", [&](sim::SimBus& b) {
         const int ud = b.ibdev(0, 16, 0, kT30s, 0, 0);
         EXPECT_EQ(Write(b, ud, "S21;"), CMPL);
         EXPECT_EQ(Write(b, ud, "SING;"), ERR);
         EXPECT_EQ(b.status().iberr, ENOL);
         // Once SING has made the analyzer vanish it stays gone, so the next command finds no
         // listener either.
         EXPECT_EQ(Write(b, ud, "CONT;"), ERR);
         EXPECT_EQ(b.status().iberr, ENOL);
       }},
      {"sim:sweep_s=2", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "SWET?;"), "+2.00000000000000E+000\n"); }},
      {"sim:ifbw=100", [&](sim::SimBus& b) {
         EXPECT_EQ(ask(b, "IFBW?;"), "+1.00000000000000E+002\n");
         // 3.015 s over 201 points is 15 ms a point, so the bandwidth option also changes the
         // sweep time.
         EXPECT_EQ(ask(b, "SWET?;"), "+3.01500000000000E+000\n");
       }},
      {"sim:ifbw=1k", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "IFBW?;"), "+1.00000000000000E+003\n"); }},
      {"sim:ifbw=0.1KHZ", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "IFBW?;"), "+1.00000000000000E+002\n"); }},
      {"sim:ifbw=250,sweep_s=10", [&](sim::SimBus& b) {
         // A bandwidth of 250 reads back as 300, so the option is not taken literally, while
         // sweep_s alone fixes the sweep time at 10 s.
         EXPECT_EQ(ask(b, "IFBW?;"), "+3.00000000000000E+002\n");
         EXPECT_EQ(ask(b, "SWET?;"), "+1.00000000000000E+001\n");
       }},
      {"sim:timescale=1000", [&](sim::SimBus& b) { EXPECT_EQ(b.analyzer().clock().scale(), 1000.0); }},
      {"sim:cal=full2", [&](sim::SimBus& b) {
         EXPECT_TRUE(b.analyzer().modelledTestSet());
         EXPECT_EQ(ask(b, "CALIFUL2?;"), "+1.00000000000000E+000\n");
         EXPECT_EQ(ask(b, "CORR?;"), "+1.00000000000000E+000\n");
       }},
      {"sim:CAL=S11", [&](sim::SimBus& b) { EXPECT_EQ(ask(b, "CALIS111?;"), "+1.00000000000000E+000\n"); }},
      {"sim:cal=none", [&](sim::SimBus& b) {
         // Even with no calibration the cal option selects the modelled test set; what differs
         // from full2 is that correction is off and nothing is active.
         EXPECT_TRUE(b.analyzer().modelledTestSet());
         EXPECT_EQ(ask(b, "CORR?;"), "+0.00000000000000E+000\n");
         EXPECT_EQ(b.analyzer().calibration().Active(sim::StimulusOf(b.analyzer().settings())), nullptr);
       }},
      {"sim:timeout=IDN?,garbage=POIN?,seed=9", [&](sim::SimBus& b) {
         EXPECT_EQ(ask(b, "IDN?;"), "");
         EXPECT_EQ(ask(b, "POIN?;"), sim::SimBus::kGarbageReply);
         sim::SimBus same(9);
         // The trace must match that of a bus with seed 9 and no faults, so the earlier queries
         // and the 30 s timeout must not disturb the simulated data.
         EXPECT_EQ(trace(b), trace(same));
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.busString);
    Result<std::unique_ptr<Bus>> made = MakeBus(r.busString);
    ASSERT_TRUE(made) << made.failure().text;
    const std::unique_ptr<Bus> bus = std::move(*made);
    // The checks need the simulator's own accessors, which Bus does not offer here; a null result
    // means the factory built some other backend, and the test stops before using it.
    auto* sim = dynamic_cast<sim::SimBus*>(bus.get());
    ASSERT_NE(sim, nullptr);
    r.check(*sim);
  }
}

TEST(SimBusOptions, BadOptionsGiveOneLineErrorAndNoBus) {
  // mentions is a fragment the error must contain, usually the rejected option or value, so the
  // rest of the wording can change freely.
  struct Row { const char* busString; const char* mentions; };
  const Row rows[] = {
      {"sim:bogus", "unknown option \"bogus\""}, {"sim:seed=2,colour=red", "unknown option \"colour\""},
      {"sim:seed=x", "seed=x"}, {"sim:seed=-1", "seed=-1"}, {"sim:seed=", "seed"}, {"sim:seed=1.5", "seed=1.5"},
      {"sim:points=abc", "points=abc"}, {"sim:points=", "points"}, {"sim:nolistener=1", "nolistener=1"},
      {"sim:timeout=", "timeout"}, {"sim:timeout=FOO?", "FOO?"}, {"sim:timeout=IDN", "IDN"},
      {"sim:vanish=POIN 5", "POIN 5"},
      {"sim:sweep_s=0", "sweep_s=0"}, {"sim:sweep_s=-1", "sweep_s=-1"}, {"sim:sweep_s=x", "sweep time"},
      {"sim:sweep_s=90000", "at most 86400"}, {"sim:timescale=0", "timescale=0"}, {"sim:timescale=abc", "time scale"},
      {"sim:ifbw=5", "from 10 to 6000"}, {"sim:ifbw=7000", "ifbw=7000"}, {"sim:ifbw=7k", "ifbw=7k"}, {"sim:ifbw=1 parsec", "with a unit"}, {"sim:cal=bogus", "full2"},
      {"sim:cal=", "calibration"},
  };
  for (const Row& r : rows) {
    const Result<std::unique_ptr<Bus>> made = MakeBus(r.busString);
    ASSERT_FALSE(made) << r.busString;
    const std::string& error = made.failure().text;
    EXPECT_NE(error.find(r.mentions), std::string::npos) << r.busString << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << r.busString;
  }
}

// Every option the parser knows is in the usage line and the README.
TEST(SimBusOptions, EveryOptionIsDocumented) {
  std::ifstream file(std::string(QUORLIN_SOURCE_DIR) + "/README.md");
  const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that fails to open reads as an empty string, so this stops the test before the searches
  // report every option as undocumented.
  ASSERT_FALSE(readme.empty());
  const std::string help = sim::SimBus::OptionHelp();
  std::size_t options = 0;
  // Walks the help line by line and relies on the text ending in a newline: without one, find
  // gives npos, and npos + 1 wraps to 0.
  for (std::size_t at = 0; at < help.size(); at = help.find('\n', at) + 1) {
    const std::string line = help.substr(at, help.find('\n', at) - at);
    // Cuts the name at the first '=' or space; with neither, npos keeps the whole line.
    const std::string name = line.substr(0, line.find_first_of("= "));
    if (name == "FAULT") continue;
    ++options;
    EXPECT_NE(sim::SimBus::kUsage.find(name), std::string::npos) << name;
    // The backtick is matched only in front of the name, so a README entry that goes on with '='
    // and a value still counts.
    EXPECT_NE(readme.find("`" + name), std::string::npos) << name;
  }
  // Guards against a help text that yields few or no names, for which the loop would pass without
  // checking much.
  EXPECT_GE(options, 9u);
}

}  // namespace
}  // namespace quorlin::test
