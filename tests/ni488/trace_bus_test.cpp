/*
 * Checks the text a tracing bus writes for each call, and that the call's result and status come
 * through it untouched. A scripted bus sits underneath: a test loads it with the status, cause or
 * reply it is to give, makes a call through the tracer, then compares the collected lines
 * character for character. The status stays loaded until the test changes it, so several calls in
 * a row can share one. The last test puts a loaded library in place of the script, so that
 * descriptor, counts and reply come from real calls.
 */
#include "gpib/trace_bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_library.h"
#include "gpib/ni488/library_bus.h"
#include "simulator/sim_bus.h"

namespace quorlin::test {
namespace {

using namespace quorlin::gpib;

// Answers every call with the status it is given; ibrd copies reply.
class ScriptedBus : public Bus {
 public:
  BusStatus next;
  std::string nextCause;
  std::string reply;
  int descriptor = 16;

  // The one call here that returns a descriptor rather than the status word. The status is still
  // set, so the tracer can print both.
  int ibdev(int, int, int, int, int, int) override {
    Answer();
    return descriptor;
  }
  int ibconfig(int, int, int) override { return Answer(); }
  int ibwrt(int, const void*, long) override { return Answer(); }
  int ibrd(int, void* buffer, long count) override {
    // The shorter of reply and buffer limits the copy, so an overlong reply cannot run past the
    // caller's memory. ibcntl comes from next and not from this copy, which lets a row claim 1000
    // bytes when 4 arrived.
    std::memcpy(buffer, reply.data(), std::min<std::size_t>(reply.size(), static_cast<std::size_t>(count)));
    return Answer();
  }
  int ibloc(int) override { return Answer(); }
  int ibonl(int, int) override { return Answer(); }

 private:
  int Answer() { return SetStatus(next.ibsta, next.iberr, next.ibcntl, nextCause); }
};

// inner and lines must stay declared before trace, which refers to both: members are built in this
// order and destroyed in reverse.
struct TraceFixture : ::testing::Test {
  ScriptedBus inner;
  std::vector<std::string> lines;
  TraceBus trace{inner, [this](const std::string& line) { lines.push_back(line); }};
};

TEST_F(TraceFixture, ForwardsResultAndStatusUnchanged) {
  inner.next = {ERR | TIMO | CMPL, EABO, 7};
  inner.nextCause = "/dev/ttyUSB9: No such file or directory";
  inner.descriptor = 21;
  // ibdev must hand back the descriptor 21, while ibloc below must hand back the status word. A
  // tracer that mixed the two up would fail one of these checks.
  EXPECT_EQ(trace.ibdev(0, 16, 0, 14, 0, 0), 21);
  EXPECT_EQ(trace.ibloc(21), ERR | TIMO | CMPL);
  EXPECT_EQ(trace.status().ibsta, ERR | TIMO | CMPL);
  EXPECT_EQ(trace.status().iberr, EABO);
  EXPECT_EQ(trace.status().ibcntl, 7);
  EXPECT_EQ(trace.cause(), "/dev/ttyUSB9: No such file or directory");
}

struct WriteCase {
  std::string bytes;
  BusStatus status;
  std::string line;
};

// At most 40 bytes are quoted, then "..." follows outside the quotes, while the length stays the
// full one: 45 x's show 40 and the number 45. The quoted text is what was handed over, even when
// ibcntl says that 12 bytes went out. The flags are named from the highest bit down, so 0xC000
// reads ERR|TIMO.
TEST_F(TraceFixture, WritesShowEscapedBytesAndNamedStatus) {
  const std::vector<WriteCase> cases{
      {"DEBU ON;", {CMPL, 0, 8}, R"(ibwrt(ud=16, "DEBU ON;", 8) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=8)"},
      {"A\r\n\x1b\"\\\t\x7f", {CMPL, 0, 8},
       R"(ibwrt(ud=16, "A\r\n\x1b\"\\\t\x7f", 8) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=8)"},
      {"IDN?;", {ERR, ENOL, 0}, R"(ibwrt(ud=16, "IDN?;", 5) -> ibsta=0x8000 <ERR> iberr=ENOL ibcntl=0)"},
      {std::string(45, 'x'), {ERR | TIMO, EABO, 12},
       R"(ibwrt(ud=16, ")" + std::string(40, 'x') + R"("..., 45) -> ibsta=0xC000 <ERR|TIMO> iberr=EABO ibcntl=12)"},
      // Without ERR the error cell is stale and not shown.
      {"", {CMPL, ENOL, 0}, R"(ibwrt(ud=16, "", 0) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=0)"},
  };
  for (const WriteCase& c : cases) {
    // Emptied for each row, so that a size of 1 below proves one line per call.
    lines.clear();
    inner.next = c.status;
    trace.ibwrt(16, c.bytes.data(), static_cast<long>(c.bytes.size()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line);
  }
}

struct ReadCase {
  std::string reply;
  // The buffer size passed to ibrd, kept apart from the reply's length so that a row can ask for
  // more than arrives.
  long asked;
  BusStatus status;
  std::string line;
};

// An empty read and a read not shown differ: a timeout with count 0 ends in "", while EDVR and
// ECIC end after ibcntl. The number of bytes quoted follows ibcntl, limited by the buffer and by
// the same cut at 40 as for writes.
TEST_F(TraceFixture, ReadsShowCountsAndTheBytesReceived) {
  const std::vector<ReadCase> cases{
      {"+1.000000E+009\n", 100, {END | CMPL, 0, 15},
       R"(ibrd(ud=16, 100) -> ibsta=0x2100 <END|CMPL> iberr=- ibcntl=15 "+1.000000E+009\n")"},
      {std::string(50, '7'), 50, {CMPL, 0, 50},
       R"(ibrd(ud=16, 50) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=50 ")" + std::string(40, '7') + R"("...)"},
      {"", 100, {ERR | TIMO, EABO, 0}, R"(ibrd(ud=16, 100) -> ibsta=0xC000 <ERR|TIMO> iberr=EABO ibcntl=0 "")"},
      // A timeout's count is what arrived before it.
      {"+1.0", 100, {ERR | TIMO, EABO, 4}, R"(ibrd(ud=16, 100) -> ibsta=0xC000 <ERR|TIMO> iberr=EABO ibcntl=4 "+1.0")"},
      // After EDVR the count is an errno; after other failures it may be an
      // earlier call's: no bytes are shown.
      {"stale", 100, {ERR, EDVR, 2}, R"(ibrd(ud=16, 100) -> ibsta=0x8000 <ERR> iberr=EDVR ibcntl=2)"},
      {"stale", 100, {ERR, ECIC, 5}, R"(ibrd(ud=16, 100) -> ibsta=0x8000 <ERR> iberr=ECIC ibcntl=5)"},
      // A count beyond the buffer is never followed.
      {"abcd", 4, {END, 0, 1000}, R"(ibrd(ud=16, 4) -> ibsta=0x2000 <END> iberr=- ibcntl=1000 "abcd")"},
  };
  for (const ReadCase& c : cases) {
    lines.clear();
    inner.next = c.status;
    inner.reply = c.reply;
    // Filled with question marks and exactly as long as asked, so a tracer that quotes bytes
    // beyond those received shows them in the line.
    std::vector<char> buffer(static_cast<std::size_t>(c.asked), '?');
    trace.ibrd(16, buffer.data(), c.asked);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line);
  }
}

TEST_F(TraceFixture, OtherCallsShowTheirArguments) {
  inner.next = {CMPL, 0, 0};
  trace.ibdev(0, 16, 0x61, 14, 1, REOS | 0x0A);
  trace.ibconfig(16, IbcEOSchar, 10);
  // 99 stands for an option the tracer has no name for: it is printed as a number, where
  // IbcEOSchar above is printed by name.
  trace.ibconfig(16, 99, 1);
  trace.ibloc(16);
  trace.ibonl(16, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ibdev(board=0, pad=16, sad=0x61, tmo=14, eot=1, eos=0x040A) -> ud=16 ibsta=0x0100 <CMPL> "
                       "iberr=- ibcntl=0",
                       "ibconfig(ud=16, IbcEOSchar, 10) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=0",
                       "ibconfig(ud=16, 99, 1) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=0",
                       "ibloc(ud=16) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=0",
                       "ibonl(ud=16, 0) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=0",
                   }));
}

// A short exchange through the linux-gpib flavoured library, as a user tracing
// real hardware would see it.
TEST(TraceBusLibraryTest, ShortExchangeThroughTheLibrary) {
  LibraryBus library(FAKE_LINUX);
  std::vector<std::string> lines;
  TraceBus trace(library, [&](const std::string& line) { lines.push_back(line); });
  const int ud = trace.ibdev(0, 16, 0, 14, 0, 0);
  trace.ibconfig(ud, IbcEOT, 0);
  trace.ibwrt(ud, "IDN?;", 5);
  char reply[100];
  // 42 bytes arrive, so the line quotes the first 40 and marks the cut. The buffer gets no
  // terminator of its own: the count says where the text ends.
  trace.ibrd(ud, reply, sizeof reply);
  // Must come after the first exchange: it changes how the library answers from here on, and the
  // same kind of write that has just succeeded now ends in ENOL.
  test::FakeControl(FAKE_LINUX, "nolistener");
  trace.ibwrt(ud, "DEBU ON;", 8);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ibdev(board=0, pad=16, sad=0x00, tmo=14, eot=0, eos=0x0000) -> ud=16 ibsta=0x0100 <CMPL> "
                       "iberr=- ibcntl=0",
                       "ibconfig(ud=16, IbcEOT, 0) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=0",
                       R"(ibwrt(ud=16, "IDN?;", 5) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=5)",
                       R"(ibrd(ud=16, 100) -> ibsta=0x2100 <END|CMPL> iberr=- ibcntl=42 )"
                       R"("QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0."...)",
                       R"(ibwrt(ud=16, "DEBU ON;", 8) -> ibsta=0x8000 <ERR> iberr=ENOL ibcntl=0)",
                   }));
}

}  // namespace
}  // namespace quorlin::test
