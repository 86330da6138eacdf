// The vxi11 backend's calls and status words against a scripted gateway on
// the other end of a socket pair.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/bus_factory.h"
#include "gpib/status.h"
#include "gpib/vxi11/vxi11_bus.h"
#include "support/why.h"
#include "support/scripted_gateway.h"

namespace quorlin::test {
namespace {

using gpib::CMPL;
using gpib::END;
using gpib::ERR;
using gpib::TIMO;

// Timeout codes as ibdev takes them, not milliseconds: code 11 reaches the gateway as 1000 ms.
constexpr int kT100ms = 9;
constexpr int kT1s = 11;

// An empty device leaves the option unset, so the backend builds the link's name from the address
// given to ibdev; a name given here is used instead.
std::unique_ptr<gpib::Vxi11Bus> BusOn(ScriptedGateway& gateway, std::string device = "") {
  gpib::Vxi11Config config{"gateway.test", std::nullopt, std::nullopt};
  if (!device.empty()) config.device = device;
  return std::make_unique<gpib::Vxi11Bus>(config, gateway.Connector());
}

// Answers device_read with the replies in order, then with an I/O error.
ScriptedGateway::Script Replies(std::vector<std::string> replies) {
  // The position is shared through a pointer because a script may be copied: every copy then moves
  // the same counter on, and the lambda can stay non-mutable.
  auto next = std::make_shared<std::size_t>(0);
  return [replies = std::move(replies), next](const RpcCall& call) -> std::optional<GatewayAnswer> {
    if (call.procedure == device_write) {
      // Zeroed first because the XDR decoder allocates only where it finds a null pointer. The
      // size is taken out before xdr_free releases the data.
      Device_WriteParms p{};
      DecodeXdr(xdr_Device_WriteParms, call.args, p);
      const unsigned size = p.data.data_len;
      xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms), reinterpret_cast<char*>(&p));
      // Acknowledges the full size, so a piece is never left half written.
      return GatewayAnswer{GatewayAnswer::Kind::kReply, WriteReply(0, size), 0};
    }
    if (call.procedure == device_local) return GatewayAnswer{GatewayAnswer::Kind::kReply, ErrorReply(0), 0};
    // No answer of its own leaves the call, create_link for example, to the gateway's standard
    // handling.
    if (call.procedure != device_read) return std::nullopt;
    // One read too many gets an error at once instead of leaving the test waiting.
    if (*next >= replies.size()) return GatewayAnswer{GatewayAnswer::Kind::kReply, ReadReply(VXI11_IO_ERROR, 0, ""), 0};
    return GatewayAnswer{GatewayAnswer::Kind::kReply, replies[(*next)++], 0};
  };
}

TEST(Vxi11BusTest, BusStringOptionsReachTheBackend) {
  const struct {
    const char* bus;
    const char* host;  // null: refused
    const char* device;
    int port;          // 0: none
    const char* error;
  } cases[] = {
      {"vxi11:gw.local", "gw.local", nullptr, 0, ""},
      {"vxi11:10.0.0.5,device=gpib0,5,port=1024", "10.0.0.5", "gpib0,5", 1024, ""},
      {"vxi11:10.0.0.5,port=1024,device=gpib0,5,2", "10.0.0.5", "gpib0,5,2", 1024, ""},
      {"vxi11:[::1],device=inst0", "::1", "inst0", 0, ""},
      {"vxi11:", nullptr, nullptr, 0, "vxi11: the host is missing"},
      {"vxi11:10.0.0.5:1024", nullptr, nullptr, 0, "vxi11: \"10.0.0.5:1024\": give the port as port=1024"},
      {"vxi11:fe80::1", "fe80::1", nullptr, 0, ""},
      {"vxi11:gw,port=0", nullptr, nullptr, 0, "vxi11: port \"0\" is not a number from 1 to 65535"},
      {"vxi11:gw,port=x", nullptr, nullptr, 0, "vxi11: port \"x\" is not"},
      {"vxi11:gw,device=gpib0,5,port=", nullptr, nullptr, 0, "vxi11: port \"\" is not"},
      {"vxi11:gw,device=", nullptr, nullptr, 0, "vxi11: device= needs a name"},
      {"vxi11:gw,colour=red", nullptr, nullptr, 0, "vxi11: unknown option \"colour\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bus);
    const Result<std::unique_ptr<gpib::Bus>> bus = MakeBus(c.bus);
    if (c.host == nullptr) {
      ASSERT_FALSE(bus);
      // Searching backwards from position 0 can match only at the start, so the row's text need
      // only be a prefix of the failure.
      EXPECT_EQ(bus.failure().text.rfind(c.error, 0), 0u) << bus.failure().text;
      continue;
    }
    ASSERT_TRUE(bus) << Why(bus);
    const auto* vxi = dynamic_cast<const gpib::Vxi11Bus*>(bus->get());
    ASSERT_NE(vxi, nullptr);
    EXPECT_EQ(vxi->config().host, c.host);
    // An option that was not given is unset in the config; it is compared as "" here and as 0 for
    // the port.
    EXPECT_EQ(vxi->config().device.value_or(""), c.device ? c.device : "");
    EXPECT_EQ(vxi->config().port.value_or(0), c.port);
  }
}

TEST(Vxi11BusTest, CallsCarryTheDescriptorsSettings) {
  // The gateway accepts at most 1024 bytes a write, which is what splits the 2500-byte text below
  // into 1024, 1024 and 452.
  ScriptedGateway gateway(Replies({ReadReply(0, VXI11_REASON_END, "0.5\n")}), 1024);
  auto bus = BusOn(gateway);
  // The secondary address is passed as 0x65, that is 0x60 + 5, and shows up as the 5 in
  // "gpib0,16,5".
  const int ud = bus->ibdev(0, 16, 0x65, kT1s, 1, 0);
  ASSERT_EQ(ud, 16);
  const std::string longText(2500, 'x');
  EXPECT_EQ(bus->ibwrt(ud, "IDN?;", 5), CMPL);
  EXPECT_EQ(bus->ibconfig(ud, gpib::IbcEOT, 0), CMPL);
  EXPECT_EQ(bus->ibwrt(ud, longText.data(), static_cast<long>(longText.size())), CMPL);
  EXPECT_EQ(bus->status().ibcntl, 2500);
  EXPECT_EQ(bus->ibconfig(ud, gpib::IbcEOT, 1), CMPL);
  EXPECT_EQ(bus->ibwrt(ud, longText.data(), static_cast<long>(longText.size())), CMPL);
  EXPECT_EQ(bus->ibconfig(ud, gpib::IbcEOSrd, 1), CMPL);
  EXPECT_EQ(bus->ibconfig(ud, gpib::IbcEOSchar, '\n'), CMPL);
  char reply[100];
  EXPECT_EQ(bus->ibrd(ud, reply, sizeof reply), CMPL | END);
  EXPECT_EQ(std::string(reply, bus->status().ibcntl), "0.5\n");
  EXPECT_EQ(bus->ibloc(ud), CMPL);

  // A copy of the calls so far; its size is the baseline for finding the calls that the relinking
  // adds.
  const std::vector<RpcCall> calls = gateway.Calls();
  ASSERT_FALSE(calls.empty());
  Create_LinkParms link{};
  // Opening the descriptor already made the link, so create_link is the first call. Decoding
  // allocates the device string, hence the xdr_free after the checks.
  ASSERT_TRUE(DecodeXdr(xdr_Create_LinkParms, calls[0].args, link));
  EXPECT_STREQ(link.device, "gpib0,16,5");
  EXPECT_EQ(link.lock_timeout, 1000u);
  xdr_free(reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms), reinterpret_cast<char*>(&link));

  const std::vector<Device_WriteParms> writes = gateway.WriteCalls();
  const std::vector<std::string> written = gateway.Written();
  // One write for the short text and three for each of the two long ones.
  ASSERT_EQ(writes.size(), 7u);
  // EOI on: END with the text; off: never; on again: only with the last of the pieces.
  const std::vector<std::pair<std::size_t, bool>> expected = {
      {5, true}, {1024, false}, {1024, false}, {452, false}, {1024, false}, {1024, false}, {452, true}};
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written[i].size(), expected[i].first);
    EXPECT_EQ((writes[i].flags & VXI11_FLAG_END) != 0, expected[i].second);
    // Each write's first piece has the whole timeout, the rest what is left of it.
    if (i == 0 || i == 1 || i == 4) {
      EXPECT_EQ(writes[i].io_timeout, 1000u);
    } else {
      EXPECT_LE(writes[i].io_timeout, writes[i - 1].io_timeout);
      EXPECT_GT(writes[i].io_timeout, 0u);
    }
    EXPECT_EQ(writes[i].lid, 1);
  }
  EXPECT_EQ(written[0], "IDN?;");
  const std::vector<Device_ReadParms> reads = gateway.ReadCalls();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].requestSize, 100u);
  // The flag and the character come from the two end-of-string settings made before ibrd.
  EXPECT_EQ(reads[0].flags & VXI11_FLAG_TERMCHRSET, VXI11_FLAG_TERMCHRSET);
  EXPECT_EQ(reads[0].termChar, '\n');
  EXPECT_EQ(calls.back().procedure, device_local);

  // A new address is a new device name: linked afresh at the next call.
  EXPECT_EQ(bus->ibconfig(ud, gpib::IbcPAD, 5), CMPL);
  EXPECT_EQ(bus->ibconfig(ud, gpib::IbcSAD, 0), CMPL);
  EXPECT_EQ(bus->ibwrt(ud, "X;", 2), CMPL);
  const std::vector<RpcCall> relinked = gateway.Calls();
  // The two ibconfig calls send nothing. The write then adds three calls: the new link is made
  // before the old one is destroyed, and the text goes out last.
  ASSERT_EQ(relinked.size(), calls.size() + 3);
  // link can be decoded into again because xdr_free left its string pointer null.
  ASSERT_TRUE(DecodeXdr(xdr_Create_LinkParms, relinked[calls.size()].args, link));
  EXPECT_STREQ(link.device, "gpib0,5");
  xdr_free(reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms), reinterpret_cast<char*>(&link));
  EXPECT_EQ(relinked[calls.size() + 1].procedure, destroy_link);
  EXPECT_EQ(relinked[calls.size() + 2].procedure, device_write);

  EXPECT_EQ(bus->ibonl(ud, 0), CMPL);
  EXPECT_EQ(gateway.Calls().back().procedure, destroy_link);
  EXPECT_EQ(bus->openDescriptors(), 0u);
}

TEST(Vxi11BusTest, ReadsEndAsTheGatewaySays) {
  const struct {
    const char* name;
    std::vector<std::string> replies;
    long count;
    bool eos;  // reads end on '\n'
    int ibsta;
    int iberr;
    long ibcntl;
    std::string data;
  } cases[] = {
      {"END in one reply", {ReadReply(0, VXI11_REASON_END, "abc")}, 100, false, CMPL | END, 0, 3, "abc"},
      {"pieces, then END", {ReadReply(0, 0, "ab"), ReadReply(0, VXI11_REASON_END, "cd")}, 100, false, CMPL | END, 0, 4,
       "abcd"},
      {"the count reached", {ReadReply(0, VXI11_REASON_REQCNT, "abcd")}, 4, false, CMPL, 0, 4, "abcd"},
      {"the end-of-string byte", {ReadReply(0, VXI11_REASON_CHR, "ab\n")}, 100, true, CMPL | END, 0, 3, "ab\n"},
      {"I/O timeout with part of a reply", {ReadReply(VXI11_IO_TIMEOUT, 0, "ab")}, 100, false, ERR | TIMO, gpib::EABO,
       2, "ab"},
      {"device not accessible", {ReadReply(VXI11_DEVICE_NOT_ACCESSIBLE, 0, "")}, 100, false, ERR, gpib::ENOL, 0, ""},
      {"I/O error", {ReadReply(VXI11_IO_ERROR, 0, "")}, 100, false, ERR, gpib::EDVR, EIO, ""},
      {"an unknown error", {ReadReply(99, 0, "")}, 100, false, ERR, gpib::EDVR, EPROTO, ""},
      {"more than was asked for", {ReadReply(0, VXI11_REASON_END, "abcd")}, 2, false, ERR, gpib::EDVR, EPROTO, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedGateway gateway(Replies(c.replies));
    auto bus = BusOn(gateway);
    const int ud = bus->ibdev(0, 16, 0, kT1s, 1, 0);
    ASSERT_GT(ud, 0);
    if (c.eos) {
      bus->ibconfig(ud, gpib::IbcEOSrd, 1);
      bus->ibconfig(ud, gpib::IbcEOSchar, '\n');
    }
    // Exactly as large as the count, so in the last row a reply of 4 bytes for a read of 2 must be
    // rejected without being copied in.
    std::string buffer(static_cast<std::size_t>(c.count), '\0');
    EXPECT_EQ(bus->ibrd(ud, buffer.data(), c.count), c.ibsta);
    EXPECT_EQ(bus->status().iberr, c.iberr);
    // ibcntl has two meanings: the bytes received, also after a timeout (2 for "ab"), but with
    // EDVR an errno value such as EIO or EPROTO.
    EXPECT_EQ(bus->status().ibcntl, c.ibcntl);
    EXPECT_EQ(buffer.substr(0, c.data.size()), c.data);
    // A cause goes with a failure only; a read that succeeds must leave it empty.
    if (c.ibsta & ERR) {
      EXPECT_FALSE(bus->cause().empty());
    } else {
      EXPECT_EQ(bus->cause(), "");
    }
  }
}

TEST(Vxi11BusTest, ARefusedLinkFailsTheOpenWithTheGatewaysError) {
  const struct {
    int error;
    int iberr;
    const char* cause;
  } cases[] = {
      {VXI11_DEVICE_NOT_ACCESSIBLE, gpib::ENOL, "device not accessible (VXI-11 error 3)"},
      {VXI11_INVALID_ADDRESS, gpib::EARG, "invalid address (VXI-11 error 21)"},
      {VXI11_OUT_OF_RESOURCES, gpib::EDVR, "out of resources (VXI-11 error 9)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    // The third argument is the error create_link is answered with; no read is reached, so the
    // script has no replies.
    ScriptedGateway gateway(Replies({}), 1024, c.error);
    auto bus = BusOn(gateway, "gpib1,16");
    // A refused link must leave no descriptor behind, and the cause names the configured
    // "gpib1,16", not a name built from address 16.
    EXPECT_EQ(bus->ibdev(0, 16, 0, kT1s, 1, 0), -1);
    EXPECT_EQ(bus->status().ibsta, ERR);
    EXPECT_EQ(bus->status().iberr, c.iberr);
    EXPECT_EQ(bus->cause(), std::string("the gateway gateway.test answered create_link \"gpib1,16\": ") + c.cause);
    EXPECT_EQ(bus->openDescriptors(), 0u);
  }
}

TEST(Vxi11BusTest, AGatewayThatDoesNotAnswerTimesOutAndIsGivenUp) {
  // Only device_read stays unanswered, so the link opens normally and the timeout falls on the
  // read.
  ScriptedGateway gateway([](const RpcCall& call) -> std::optional<GatewayAnswer> {
    if (call.procedure == device_read) return GatewayAnswer{GatewayAnswer::Kind::kSilence, "", 0};
    return std::nullopt;
  });
  auto bus = BusOn(gateway);
  const int ud = bus->ibdev(0, 16, 0, kT100ms, 1, 0);
  ASSERT_GT(ud, 0);
  char reply[10];
  EXPECT_EQ(bus->ibrd(ud, reply, sizeof reply), ERR | TIMO);
  EXPECT_EQ(bus->status().iberr, gpib::EABO);
  EXPECT_EQ(bus->status().ibcntl, 0);
  EXPECT_EQ(bus->cause(), "the gateway gateway.test did not answer in time");
  // The timeout gave up the whole connection: this write fails with EDVR and ETIMEDOUT, without
  // TIMO, although the gateway would still answer writes.
  EXPECT_EQ(bus->ibwrt(ud, "X;", 2), ERR);
  EXPECT_EQ(bus->status().iberr, gpib::EDVR);
  EXPECT_EQ(bus->status().ibcntl, ETIMEDOUT);
}

// A gateway that keeps a reply coming without ever finishing it: the read
// ends by the bus timeout (1 s here) and the second the gateway is given
// for its own timeout answer; without the deadline each of these held the
// read for seconds (the gateway's script ends them after 4 to 8 s).
TEST(Vxi11BusTest, AReplyThatNeverCompletesEndsByTheTimeout) {
  using Kind = GatewayAnswer::Kind;
  const struct {
    const char* name;
    GatewayAnswer answer;  // to every device_read
    long bytes;            // ibcntl at least this; -1: exactly 0
    const char* cause;
    bool connectionKept;
  } cases[] = {
      {"empty record fragments without end", {Kind::kEmptyFragments, "", 0, 1}, -1,
       "the gateway gateway.test did not answer in time", false},
      {"one reply record a byte at a time", {Kind::kTrickle, ReadReply(0, VXI11_REASON_END, "abc"), 0, 100}, -1,
       "the gateway gateway.test did not answer in time", false},
      {"replies of one byte each, never END", {Kind::kReply, ReadReply(0, 0, "x"), 0, 50}, 5,
       "the gateway gateway.test sent * bytes of a reply but not its end in time", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts the reads answered for this row, shared by all copies of the script.
    auto served = std::make_shared<int>(0);
    ScriptedGateway gateway([&c, served](const RpcCall& call) -> std::optional<GatewayAnswer> {
      // Takes the two bytes of "X;", for the write at the end that shows whether the connection is
      // still usable.
      if (call.procedure == device_write) return GatewayAnswer{Kind::kReply, WriteReply(0, 2), 0, 0};
      if (call.procedure != device_read) return std::nullopt;
      // The byte-a-reply gateway ends after 4 s, so a host without a deadline finishes slowly.
      if (++*served > 80) return GatewayAnswer{Kind::kReply, ReadReply(0, VXI11_REASON_END, "x"), 0, 0};
      return c.answer;
    });
    auto bus = BusOn(gateway);
    const int ud = bus->ibdev(0, 16, 0, kT1s, 1, 0);
    ASSERT_GT(ud, 0);
    std::string buffer(1000, '\0');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bus->ibrd(ud, buffer.data(), 1000), ERR | TIMO);
    const auto took = std::chrono::steady_clock::now() - start;
    // Above the 2 s the read may take, 1 s of timeout and 1 s for the gateway, and below the 4 s
    // after which the script ends the slowest case itself.
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    EXPECT_EQ(bus->status().iberr, gpib::EABO);
    if (c.bytes < 0) {
      EXPECT_EQ(bus->status().ibcntl, 0);
    } else {
      // At one byte every 50 ms, 1 s brings about 20 bytes; asking for only 5 leaves room for a
      // slow machine.
      EXPECT_GE(bus->status().ibcntl, c.bytes);
    }
    const std::string cause = c.cause;
    // The star stands for the byte count, which varies from run to run. Without a star, find gives
    // npos and the next comparison covers the whole text.
    const std::size_t star = cause.find('*');
    EXPECT_EQ(bus->cause().substr(0, star), cause.substr(0, star)) << bus->cause();
    if (star != std::string::npos) {
      // Compares as many characters from the end as the expected text has after its star.
      EXPECT_EQ(bus->cause().substr(bus->cause().size() - (cause.size() - star - 1)), cause.substr(star + 1));
    }
    // Every request is given what is left of the timeout, never more.
    unsigned previous = 1000;
    for (const Device_ReadParms& r : gateway.ReadCalls()) {
      EXPECT_LE(r.io_timeout, previous);
      previous = r.io_timeout;
    }
    // The one-byte replies were complete records, so the next call starts at a record boundary and
    // works. The other two rows stop in the middle of a record, and that connection cannot be used
    // again.
    EXPECT_EQ(bus->ibwrt(ud, "X;", 2) == CMPL, c.connectionKept) << bus->cause();
  }
}

TEST(Vxi11BusTest, AConnectionDroppedMidReadFailsEveryCallUntilTheNextOpen) {
  ScriptedGateway gateway([](const RpcCall& call) -> std::optional<GatewayAnswer> {
    if (call.procedure != device_read) return std::nullopt;
    return GatewayAnswer{GatewayAnswer::Kind::kCutAndClose, ReadReply(0, VXI11_REASON_END, std::string(5000, 'd')),
                         2000};
  });
  auto bus = BusOn(gateway);
  const int ud = bus->ibdev(0, 16, 0, kT1s, 1, 0);
  ASSERT_GT(ud, 0);
  std::string buffer(10000, '\0');
  EXPECT_EQ(bus->ibrd(ud, buffer.data(), 10000), ERR);
  EXPECT_EQ(bus->status().iberr, gpib::EDVR);
  // The exact errno is left open; it must only be non-zero and be reported again by the calls that
  // follow.
  const long lost = bus->status().ibcntl;
  EXPECT_NE(lost, 0);
  EXPECT_EQ(bus->cause().rfind("the connection to the gateway gateway.test was lost: ", 0), 0u) << bus->cause();
  EXPECT_EQ(bus->ibwrt(ud, "X;", 2), ERR);
  EXPECT_EQ(bus->status().iberr, gpib::EDVR);
  EXPECT_EQ(bus->status().ibcntl, lost);
  // ibdev connects afresh: the scripted gateway takes no second connection.
  EXPECT_EQ(bus->ibdev(0, 16, 0, kT1s, 1, 0), -1);
  EXPECT_EQ(bus->status().ibcntl, ECONNREFUSED);
  // The old descriptor can still be closed although its connection is gone.
  EXPECT_EQ(bus->ibonl(ud, 0), CMPL);
}

TEST(Vxi11BusTest, AReplyRecordTooLargeToHoldIsRefused) {
  // A record mark announcing 5 MB, and the first bytes of it.
  std::string huge("\x80\x50\x00\x00", 4);
  // Only 4100 bytes are sent in all, so the refusal has to come from the announced length; waiting
  // for the rest would end in a timeout.
  huge += std::string(4096, 'x');
  // huge is captured by reference and declared before the gateway, so it outlives the script that
  // reads it.
  ScriptedGateway gateway([&huge](const RpcCall& call) -> std::optional<GatewayAnswer> {
    if (call.procedure != device_read) return std::nullopt;
    return GatewayAnswer{GatewayAnswer::Kind::kRaw, huge, 0, 0};
  });
  auto bus = BusOn(gateway);
  const int ud = bus->ibdev(0, 16, 0, kT1s, 1, 0);
  ASSERT_GT(ud, 0);
  char reply[100];
  // No TIMO here: the record is refused as soon as its length is known.
  EXPECT_EQ(bus->ibrd(ud, reply, sizeof reply), ERR);
  EXPECT_EQ(bus->status().iberr, gpib::EDVR);
  EXPECT_EQ(bus->status().ibcntl, EMSGSIZE);
  EXPECT_EQ(bus->cause(), "the connection to the gateway gateway.test was lost: Message too long");
}

TEST(Vxi11BusTest, AGatewayThatHungUpIsAFailureNotASignal) {
  ScriptedGateway gateway(Replies({}));
  auto bus = BusOn(gateway);
  const int first = bus->ibdev(0, 16, 0, kT1s, 1, 0);
  // A second descriptor with a link of its own, so that the teardown has two links to take down on
  // the dead connection.
  ASSERT_GT(bus->ibdev(0, 5, 0, kT1s, 1, 0), first);
  gateway.HangUp();
  // Writing to the closed connection raises SIGPIPE, which must not end the
  // program; nor may taking down both links on it.
  EXPECT_EQ(bus->ibwrt(first, "X;", 2), ERR);
  EXPECT_EQ(bus->status().iberr, gpib::EDVR);
  // Destroys the bus after a call has already found the connection closed.
  bus.reset();
  ScriptedGateway second(Replies({}));
  bus = BusOn(second);
  ASSERT_GT(bus->ibdev(0, 16, 0, kT1s, 1, 0), 0);
  ASSERT_GT(bus->ibdev(0, 5, 0, kT1s, 1, 0), 0);
  // This time no call comes between the hang-up and the teardown, so the destructor itself is the
  // first to meet the closed connection.
  second.HangUp();
  bus.reset();
}

TEST(Vxi11BusTest, NoGatewayAtThePortFailsTheOpen) {
  // A port nothing listens on: bound, never listened.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is still 0, so the system picks a free one, and getsockname then tells which.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  gpib::Vxi11Bus bus({"127.0.0.1", std::nullopt, port});
  EXPECT_EQ(bus.ibdev(0, 16, 0, kT1s, 1, 0), -1);
  EXPECT_EQ(bus.status().ibsta, ERR);
  EXPECT_EQ(bus.status().iberr, gpib::EDVR);
  EXPECT_EQ(bus.status().ibcntl, ECONNREFUSED);
  EXPECT_EQ(bus.cause(), "127.0.0.1:" + std::to_string(port) + ": Connection refused");
  // Held until the checks are done: while the socket is bound, no other program can take the port
  // and start listening on it.
  close(fd);
}

}  // namespace
}  // namespace quorlin::test
