// The adapter line framing (both sides) and the Prologix bus strings.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/bus_factory.h"
#include "gpib/prologix/prologix_bus.h"
#include "gpib/prologix/prologix_protocol.h"

namespace quorlin::test {
namespace {

using namespace quorlin::gpib;

using prologix::Line;

// One parser takes the pieces in turn, so its state carries over from piece to piece and a line
// may be cut anywhere. The result holds finished lines; text still waiting for its line end when
// the pieces run out is not returned.
std::vector<Line> Parse(const std::vector<std::string>& pieces) {
  prologix::LineParser parser;
  std::vector<Line> lines;
  for (const std::string& p : pieces) parser.Feed(p, lines);
  return lines;
}

// DataLine puts an ESC before CR, LF, ESC and plus, and ends the line with a bare LF. Other bytes
// pass as they are, NUL and 0xFF included, which is why that row gives its length to std::string:
// a plain literal would stop at the NUL.
TEST(PrologixFraming, DataLinesEscapeEveryReservedByteAndParseBack) {
  const struct {
    std::string data;
    std::string wire;
  } cases[] = {
      {"IDN?;", "IDN?;\n"},
      {"A\rB", "A\x1b\rB\n"},
      {"A\nB", "A\x1b\nB\n"},
      {"A\x1b" "B", "A\x1b\x1b" "B\n"},
      {"+1.5E+003;", "\x1b+1.5E\x1b+003;\n"},
      {"++addr 5", "\x1b+\x1b+addr 5\n"},
      {std::string("\0\x04\xff", 3), std::string("\0\x04\xff\n", 4)},
      {"\r\n\x1b+", "\x1b\r\x1b\n\x1b\x1b\x1b+\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    EXPECT_EQ(prologix::DataLine(c.data), c.wire);
    // Byte by byte, as a serial port may deliver it.
    std::vector<std::string> bytes;
    // An ESC and the byte it protects reach the parser in separate Feed calls, so the escape has
    // to be remembered between them. "A\x1b\rB\n" arrives as five pieces and must still give the
    // one line "A\rB".
    for (const char b : c.wire) bytes.emplace_back(1, b);
    const std::vector<Line> lines = Parse(bytes);
    ASSERT_EQ(lines.size(), 1u);
    // This matters most for the "++addr 5" row: unescaped, those bytes would be an adapter command
    // and not data for the instrument.
    EXPECT_FALSE(lines[0].command);
    EXPECT_EQ(lines[0].text, c.data);
  }
}

// A line is a command when it starts with two plain plus signs, which are then stripped from its
// text. Escaping either of them makes the line data, and the text keeps both. The "pieces" row
// cuts inside the command word, inside its number and just after the line end.
TEST(PrologixFraming, ParserSplitsCommandsFromData) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<Line> lines;
  } cases[] = {
      {"command", {"++addr 16\n"}, {{true, "addr 16"}}},
      {"command ended by CR LF", {"++ver\r\n"}, {{true, "ver"}}},
      {"pieces", {"++ad", "dr 1", "6\nIDN", "?;\n"}, {{true, "addr 16"}, {false, "IDN?;"}}},
      {"one plus is data", {"+5\n"}, {{false, "+5"}}},
      {"lone plus", {"+\n"}, {{false, "+"}}},
      {"escaped plus starts data", {"\x1b++read\n"}, {{false, "++read"}}},
      {"second plus escaped", {"+\x1b+read\n"}, {{false, "++read"}}},
      {"plus inside data", {"A++B\n"}, {{false, "A++B"}}},
      {"empty lines dropped", {"\n\r\n\r"}, {}},
      {"bare ++ is a command", {"++\n"}, {{true, ""}}},
      {"unfinished line waits", {"IDN?;"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Line> lines = Parse(c.pieces);
    // The loop below indexes both lists with one counter, so unequal lengths have to end the test
    // here.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].command, c.lines[i].command);
      EXPECT_EQ(lines[i].text, c.lines[i].text);
    }
  }
}

// The header is "#A" and two count bytes, and the result is 4 plus the count. The bytes 08 32 read
// as 0x3208 = 12808 or 0x0832 = 2098, and the larger is taken, so either byte order gives the same
// length. The bytes 48 06 give 0x4806 = 18438 although 0x0648 = 1608 is the true count, so the
// result is an upper bound. A count of zero gives 4, which is distinct from no value.
TEST(PrologixFraming, ABlockHeaderGivesTheLongerReadingOfItsCount) {
  const struct {
    std::string start;
    std::optional<std::size_t> length;
  } cases[] = {
      {std::string("#A\x08\x32", 4), 4 + 12808},  // 1601 points, least significant byte first
      {std::string("#A\x32\x08", 4), 4 + 12808},  // the same, most significant first
      {std::string("#A\x48\x06rest", 8), 4 + 0x4806},  // 201 points: the longer reading is wrong
      {std::string("#A\x00\x00", 4), 4},
      {std::string("#A\x08", 3), std::nullopt},  // the header is not complete yet
      {std::string("#B\x08\x32", 4), std::nullopt},
      {"+1.0E+000\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(prologix::BlockLength(c.start), c.length);
  }
}

// Data that outgrows the limit is handed on in several lines with no byte lost. A command that
// outgrows it is dropped up to its line end, since part of a command must not be carried out, and
// parsing resumes with the next line.
TEST(PrologixFraming, OverlongLinesStayBounded) {
  // With ten bytes more than twice the limit, the data needs at least three lines.
  const std::string data(prologix::kMaxLineBytes * 2 + 10, 'x');
  std::vector<Line> lines = Parse({data + "\n"});
  std::string joined;
  for (const Line& l : lines) {
    EXPECT_FALSE(l.command);
    EXPECT_LE(l.text.size(), prologix::kMaxLineBytes);
    joined += l.text;
  }
  EXPECT_EQ(joined, data);

  lines = Parse({"++" + data + "\n++ver\n"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "ver");
}

struct BusStringCase {
  const char* name;
  const char* busString;
  PrologixConfig expected;
};

// The expected configs are written out in full, so a row also shows that the options it leaves out
// keep their defaults. The settle time defaults to 20 ms on serial and 3 ms on TCP, and the
// deadline stays empty unless given. An IPv6 address needs brackets to carry a port: the bare
// "fe80::1" is taken whole as the host.
TEST(PrologixBusString, EveryOptionReachesTheBackend) {
  using T = PrologixConfig::Transport;
  constexpr int kDrain = PrologixConfig::kDrainQuietMs;
  const BusStringCase cases[] = {
      {"serial defaults", "prologix:/dev/ttyUSB0",
       {T::kSerial, "/dev/ttyUSB0", 115200, 2000, "", 1234, 20, {}, kDrain}},
      {"serial options", "prologix:/dev/ttyACM1,baud=9600,reset_wait_ms=0,settle_ms=7,deadline_ms=250",
       {T::kSerial, "/dev/ttyACM1", 9600, 0, "", 1234, 7, 250, kDrain}},
      {"tcp defaults", "prologix-tcp:gpib-lab", {T::kTcp, "", 115200, 2000, "gpib-lab", 1234, 3, {}, kDrain}},
      {"tcp options", "prologix-tcp:127.0.0.1:5025,settle_ms=1,deadline_ms=200",
       {T::kTcp, "", 115200, 2000, "127.0.0.1", 5025, 1, 200, kDrain}},
      {"v6 with port", "prologix-tcp:[::1]:4000", {T::kTcp, "", 115200, 2000, "::1", 4000, 3, {}, kDrain}},
      {"bare v6", "prologix-tcp:fe80::1", {T::kTcp, "", 115200, 2000, "fe80::1", 1234, 3, {}, kDrain}},
  };
  for (const BusStringCase& c : cases) {
    SCOPED_TRACE(c.name);
      Result<std::unique_ptr<Bus>> made = MakeBus(c.busString);
    ASSERT_TRUE(made) << made.failure().text;
    const std::unique_ptr<Bus> bus = std::move(*made);
    // MakeBus hands back the Bus interface, while the settings are read through PrologixBus. The
    // pointer is borrowed from bus, which keeps the object alive for the rest of the pass.
    auto* prologix = dynamic_cast<PrologixBus*>(bus.get());
    ASSERT_NE(prologix, nullptr);
    const PrologixConfig& got = prologix->config();
    EXPECT_EQ(got.transport, c.expected.transport);
    EXPECT_EQ(got.device, c.expected.device);
    EXPECT_EQ(got.baud, c.expected.baud);
    EXPECT_EQ(got.resetWaitMs, c.expected.resetWaitMs);
    EXPECT_EQ(got.host, c.expected.host);
    EXPECT_EQ(got.port, c.expected.port);
    EXPECT_EQ(got.settleMs, c.expected.settleMs);
    EXPECT_EQ(got.deadlineMs, c.expected.deadlineMs);
    EXPECT_EQ(got.drainQuietMs, c.expected.drainQuietMs);
  }
}

// Each transport accepts its own options: baud is known to the serial form and unknown to the TCP
// form. A port must be a number and not 0, and a colon with nothing after it is refused, not
// replaced by the default port.
TEST(PrologixBusString, BadStringsAreRefusedWithAReason) {
  const struct {
    const char* busString;
    const char* reason;
  } cases[] = {
      {"prologix", "serial device is missing"},
      {"prologix:,baud=9600", "serial device is missing"},
      {"prologix:/dev/ttyUSB0,baud=12345", "unsupported baud rate"},
      {"prologix:/dev/ttyUSB0,settle_ms=-1", "whole number"},
      {"prologix:/dev/ttyUSB0,speed=9600", "unknown option \"speed\""},
      {"prologix-tcp:", "host is missing"},
      {"prologix-tcp:host:0", "port \"0\""},
      {"prologix-tcp:host:", "port \"\""},
      {"prologix-tcp:host:http", "port \"http\""},
      {"prologix-tcp:[::1", "malformed"},
      {"prologix-tcp:host,baud=9600", "unknown option \"baud\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busString);
    const Result<std::unique_ptr<Bus>> made = MakeBus(c.busString);
    ASSERT_FALSE(made);
    // The reason may stand anywhere in the message, so the text around it can change without
    // breaking the test.
    EXPECT_NE(made.failure().text.find(c.reason), std::string::npos) << made.failure().text;
  }
}

}  // namespace
}  // namespace quorlin::test
