// The backend's bytes and status words against a scripted adapter on the
// other end of a socket pair.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gpib/cancel_bus.h"
#include "gpib/prologix/prologix_bus.h"
#include "gpib/prologix/prologix_protocol.h"
#include "gpib/status.h"
#include "gpib/stop_signal.h"
#include "gpib/timeout.h"

namespace quorlin::test {
namespace {

using namespace quorlin::gpib;

constexpr std::string_view kSetup =
    "++mode 1\n++auto 0\n++eoi 0\n++eos 3\n++eot_enable 1\n++eot_char 4\n++read_tmo_ms 3000\n";
constexpr std::string_view kRead = "++read eoi\n";

// What an adapter goes on sending on its own: the rest of a reply an
// earlier program (or a stopped read) left, a chunk every few milliseconds,
// until a "++" line ends the read (as an AR488 does), for a while whatever
// the host sends (as a Prologix finishes its read), or for ever.
struct Leftover {
  enum class Until { kPlusLine, kTime, kNever } until = Until::kPlusLine;
  std::string chunk;
  int everyMs = 2;
  int forMs = 0;  // kTime: how long it goes on
};

// Answers each "++read eoi" with the next scripted reply; a reply marked
// close hangs up after its bytes, one with a leftover then goes on sending
// it. Records everything the host sent.
class ScriptedAdapter {
 public:
  struct Reply {
    Reply(std::string b, bool c = false, std::optional<Leftover> t = std::nullopt)
        : bytes(std::move(b)), close(c), then(std::move(t)) {}
    std::string bytes;
    bool close;
    std::optional<Leftover> then;
  };

  // A leftover given here is already under way when the host connects.
  explicit ScriptedAdapter(std::vector<Reply> replies, std::optional<Leftover> atConnect = std::nullopt)
      : replies_(std::move(replies)) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    host_ = fds[0];
    fd_ = fds[1];
    if (atConnect) Begin(*atConnect);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedAdapter() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) close(fd_);
    if (host_ >= 0) close(host_);
  }

  // Hands out the host end once; later connects fail with ECONNREFUSED.
  PrologixBus::Connector Connector() {
    return [this](std::optional<SteadyTime>, int& error) -> std::unique_ptr<ByteStream> {
      ++connects;
      if (host_ < 0) {
        error = ECONNREFUSED;
        return nullptr;
      }
      const int fd = host_;
      host_ = -1;
      return MakeFdStream(fd);
    };
  }

  // What the host sent so far, once the adapter has seen it all. The host's
  // writes are done before this is called, so a quiet poll that began after
  // the call can only follow their reading; the second quiet poll counted
  // after the call began surely did.
  std::string Received() {
    std::unique_lock lock(mutex_);
    const std::uint64_t start = quietPolls_;
    for (int i = 0; i < 1000 && quietPolls_ < start + 2 && !finished_; ++i) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lock.lock();
    }
    EXPECT_TRUE(quietPolls_ >= start + 2 || finished_) << "the adapter thread never went quiet";
    return received_;
  }

  int connects = 0;

 private:
  void Begin(const Leftover& leftover) {
    leftover_ = leftover;
    leftoverEnd_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(leftover.forMs);
  }

  void SendAll(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t w = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
  }

  void Run() {
    std::size_t scanned = 0;
    std::size_t plusScanned = 0;
    std::size_t next = 0;
    while (!stop_ && fd_ >= 0) {
      if (leftover_ && leftover_->until == Leftover::Until::kTime &&
          std::chrono::steady_clock::now() >= leftoverEnd_)
        leftover_.reset();
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, leftover_ ? leftover_->everyMs : 5);
      if (ready <= 0) {
        if (leftover_) {
          SendAll(leftover_->chunk);
          continue;
        }
        std::lock_guard lock(mutex_);
        ++quietPolls_;
        continue;
      }
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      std::string pending;
      bool hangUp = false;
      {
        std::lock_guard lock(mutex_);
        received_.append(buf, static_cast<std::size_t>(n));
        if (leftover_ && leftover_->until == Leftover::Until::kPlusLine) {
          const std::size_t from = plusScanned == 0 ? 0 : plusScanned - 1;
          if (received_.rfind("++", 0) == 0 || received_.find("\n++", from) != std::string::npos) leftover_.reset();
        }
        plusScanned = received_.size();
        for (std::size_t at; (at = received_.find(kRead, scanned)) != std::string::npos;) {
          scanned = at + kRead.size();
          if (next < replies_.size()) {
            pending += replies_[next].bytes;
            hangUp = replies_[next].close;
            if (replies_[next].then) Begin(*replies_[next].then);
            ++next;
            if (hangUp) break;
          }
        }
      }
      SendAll(pending);
      if (hangUp) {
        close(fd_);
        fd_ = -1;
      }
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
  }

  std::vector<Reply> replies_;
  std::optional<Leftover> leftover_;  // touched by the adapter thread only, once it runs
  std::chrono::steady_clock::time_point leftoverEnd_;
  int host_ = -1;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  std::uint64_t quietPolls_ = 0;
  bool finished_ = false;
};

// A deadline far beyond what a loaded machine needs for an answer that comes;
// the timeout tests pass a short one of their own.
PrologixConfig TestConfig(int deadlineMs = 2000) {
  PrologixConfig c;
  c.settleMs = 3;
  c.deadlineMs = deadlineMs;
  c.drainQuietMs = 40;
  return c;
}

std::string ReadText(Bus& bus, int ud, long max) {
  std::string out(static_cast<std::size_t>(max), '\0');
  bus.ibrd(ud, out.data(), max);
  out.resize(static_cast<std::size_t>(std::clamp(bus.status().ibcntl, 0L, max)));
  return out;
}

int Write(Bus& bus, int ud, std::string_view text) { return bus.ibwrt(ud, text.data(), static_cast<long>(text.size())); }

void ExpectStatus(const Bus& bus, int ibsta, int iberr, long ibcntl) {
  EXPECT_EQ(StatusBitNames(bus.status().ibsta), StatusBitNames(ibsta));
  if ((ibsta & ERR) != 0) {
    EXPECT_EQ(ErrorCodeName(bus.status().iberr), ErrorCodeName(iberr));
  }
  EXPECT_EQ(bus.status().ibcntl, ibcntl);
}

TEST(PrologixBus, SetsUpOnceAndAddressesOnlyOnAChange) {
  ScriptedAdapter adapter({{"QUORLIN\n\x04"}});
  PrologixBus bus(TestConfig(), adapter.Connector());
  const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
  EXPECT_EQ(ud, 16);
  ExpectStatus(bus, CMPL, 0, 0);
  const int other = bus.ibdev(0, 5, 0x60, kT30s, 0, 0);
  EXPECT_EQ(other, 17);
  EXPECT_EQ(adapter.connects, 1);

  EXPECT_EQ(Write(bus, ud, "IDN?;"), CMPL);
  ExpectStatus(bus, CMPL, 0, 5);
  EXPECT_EQ(ReadText(bus, ud, 100), "QUORLIN\n");
  ExpectStatus(bus, CMPL | END, 0, 8);
  EXPECT_EQ(Write(bus, other, "+1;"), CMPL);
  EXPECT_EQ(bus.ibloc(ud), CMPL);
  EXPECT_EQ(bus.ibloc(0), CMPL);  // the board: nothing to send
  EXPECT_EQ(adapter.Received(), std::string(kSetup) +
                                    "++addr 16\nIDN?;\n++read eoi\n"
                                    "++addr 5 96\n\x1b+1;\n"
                                    "++addr 16\n++loc\n");
}

TEST(PrologixBus, WritesAskForEoiOnlyWhenTheDescriptorWantsIt) {
  ScriptedAdapter adapter({});
  PrologixBus bus(TestConfig(), adapter.Connector());
  const int plain = bus.ibdev(0, 16, 0, kT30s, 0, 0);
  const int eoi = bus.ibdev(0, 16, 0, kT30s, 1, 0);
  Write(bus, plain, "A;");
  Write(bus, eoi, "B;");
  Write(bus, eoi, "C;");
  EXPECT_EQ(bus.ibconfig(eoi, IbcEOT, 0), CMPL);
  Write(bus, eoi, "D;");
  EXPECT_EQ(adapter.Received(), std::string(kSetup) + "++addr 16\nA;\n++eoi 1\nB;\nC;\n++eoi 0\nD;\n");
}

TEST(PrologixBus, BinaryBlockWithReservedAndEotBytesArrivesWhole) {
  std::string block = "#A";
  block += std::string("\x10\x00", 2);
  block += std::string("\r\n\x1b+\x04\x04\x00\xff\x04+\n\r\x1b\x04\x04\x04", 16);
  ASSERT_EQ(block.back(), '\x04');
  ScriptedAdapter adapter({{block + '\x04'}, {block + '\x04'}});
  PrologixBus bus(TestConfig(), adapter.Connector());
  const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
  Write(bus, ud, "OUTPDATA;");
  EXPECT_EQ(ReadText(bus, ud, 80050), block);
  ExpectStatus(bus, CMPL | END, 0, static_cast<long>(block.size()));

  // Exactly the block's size: its own last byte is the EOT value, and the
  // adapter's EOT follows, so the read stops at the count and the next one
  // finds only the adapter's EOT.
  Write(bus, ud, "OUTPDATA;");
  EXPECT_EQ(ReadText(bus, ud, static_cast<long>(block.size())), block);
  ExpectStatus(bus, CMPL, 0, static_cast<long>(block.size()));
  EXPECT_EQ(ReadText(bus, ud, 100), "");
  ExpectStatus(bus, CMPL | END, 0, 0);
}

TEST(PrologixBus, ABinaryBlockEndsOnTheLengthItsHeaderGives) {
  // 513 data bytes, EOT values and reserved bytes among them and last.
  std::string data;
  for (int i = 0; i < 513; ++i) data += "\x04\r\n+\x1b\x00\xff"[i % 7];
  data.back() = '\x04';
  const std::string msbFirst = "#A" + std::string("\x02\x01", 2) + data;
  const std::string lsbFirst = "#A" + std::string("\x01\x02", 2) + data;
  const std::string shorterReading = "#A" + std::string("\x02\x01", 2) + data.substr(0, 258);  // LSB first: 258
  const struct {
    const char* name;
    std::string block;
    int settleMs;  // longer than the deadline: only the header can end the read in time
  } cases[] = {
      {"count most significant byte first", msbFirst, 600000},
      {"count least significant byte first", lsbFirst, 600000},
      {"the shorter reading is the length: the settle time ends it", shorterReading, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAdapter adapter({{c.block + '\x04'}, {"NEXT\n\x04"}});
    PrologixConfig config = TestConfig(2000);
    config.settleMs = c.settleMs;
    PrologixBus bus(config, adapter.Connector());
    const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
    EXPECT_EQ(ReadText(bus, ud, 80050), c.block);
    ExpectStatus(bus, CMPL | END, 0, static_cast<long>(c.block.size()));
    if (c.settleMs < 1000) {
      EXPECT_EQ(ReadText(bus, ud, 100), "NEXT\n");
      ExpectStatus(bus, CMPL | END, 0, 5);
    }
  }
}

// A reply of text never holds the EOT byte, so the EOT right after its
// closing LF ends it at once, also when the reply fills the buffer exactly;
// anything else still needs the settle time, here longer than the deadline:
// such a read times out, or, at a full buffer, ends without END.
TEST(PrologixBus, ATextReplyEndsOnTheEotAfterItsLf) {
  const struct {
    const char* name;
    std::string reply;
    bool exactCount;  // the read asks for the reply's size, not more
    int status;
  } cases[] = {
      {"a number", "+1.60100000000000E+003\n", false, CMPL | END},
      {"FORM4 lines", "+1.0E-001,+2.0E-002\n-3.0E-001,+4.0E-002\n", false, CMPL | END},
      {"CR LF", "QUORLIN\r\n", false, CMPL | END},
      {"FORM4 lines filling the buffer", "+1.0E-001,+2.0E-002\n-3.0E-001,+4.0E-002\n", true, CMPL | END},
      {"no closing LF", "QUORLIN", false, ERR | TIMO},
      {"a byte that is not text", "AB\xff\n", false, ERR | TIMO},
      {"a byte that is not text, filling the buffer", "AB\xff\n", true, CMPL},
      {"a block header", "#A\x02\x00\n\n", false, ERR | TIMO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAdapter adapter({{c.reply + '\x04'}, {"NEXT\n\x04"}});
    PrologixConfig config = TestConfig(300);
    config.settleMs = 600000;
    PrologixBus bus(config, adapter.Connector());
    const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
    const std::string got = ReadText(bus, ud, c.exactCount ? static_cast<long>(c.reply.size()) : 80050);
    EXPECT_EQ(StatusBitNames(bus.status().ibsta), StatusBitNames(c.status));
    if (c.status != (CMPL | END)) continue;
    EXPECT_EQ(got, c.reply);
    EXPECT_EQ(bus.status().ibcntl, static_cast<long>(c.reply.size()));
    EXPECT_EQ(ReadText(bus, ud, 100), "NEXT\n");
  }
}

TEST(PrologixBus, AReadCutAtItsCountGoesOnOrIsDiscarded) {
  ScriptedAdapter adapter({{"HELLO WORLD\n\x04"}, {"DROPPED REST\n\x04"}, {"NEXT\n\x04"}});
  PrologixBus bus(TestConfig(), adapter.Connector());
  const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
  EXPECT_EQ(ReadText(bus, ud, 5), "HELLO");
  ExpectStatus(bus, CMPL, 0, 5);
  EXPECT_EQ(ReadText(bus, ud, 100), " WORLD\n");
  ExpectStatus(bus, CMPL | END, 0, 7);
  EXPECT_EQ(ReadText(bus, ud, 7), "DROPPED");
  Write(bus, ud, "X;");
  EXPECT_EQ(ReadText(bus, ud, 100), "NEXT\n");
  ExpectStatus(bus, CMPL | END, 0, 5);
  EXPECT_EQ(adapter.Received(), std::string(kSetup) + "++addr 16\n++read eoi\n++read eoi\nX;\n++read eoi\n");
}

TEST(PrologixBus, AReplyOfExactlyTheCountEndsThere) {
  // A 1601-point FORM4 trace fills the driver's buffer exactly; only the
  // adapter's EOT and quiet after it tell that nothing more follows.
  ScriptedAdapter adapter({{"HELLO\n\x04"}, {"NEXT\n\x04"}});
  PrologixBus bus(TestConfig(), adapter.Connector());
  const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
  EXPECT_EQ(ReadText(bus, ud, 6), "HELLO\n");
  ExpectStatus(bus, CMPL | END, 0, 6);
  EXPECT_EQ(ReadText(bus, ud, 100), "NEXT\n") << "the EOT was the adapter's, not left for the next read";
  ExpectStatus(bus, CMPL | END, 0, 5);
}

TEST(PrologixBus, NoAnswerOrAStalledAnswerTimesOut) {
  const struct {
    const char* name;
    std::string reply;
    long count;
  } cases[] = {
      {"adapter answers nothing", "", 0},
      {"answer stops before its EOT", "12345", 5},
      {"answer stops after an EOT inside it", std::string("12\x04" "45", 5), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAdapter adapter(std::vector<ScriptedAdapter::Reply>{{c.reply}});
    PrologixBus bus(TestConfig(500), adapter.Connector());
    const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
    EXPECT_EQ(Write(bus, ud, "IDN?;"), CMPL);  // no missing listener is reported
    std::string buffer(100, '\0');
    EXPECT_EQ(bus.ibrd(ud, buffer.data(), 100), ERR | TIMO);
    ExpectStatus(bus, ERR | TIMO, EABO, c.count);
    EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(c.count)), c.reply);
  }
}

// A device that never stops talking once read: a byte every millisecond,
// never an EOT, so a read always finds one more byte before its deadline. It
// falls silent after a few seconds, so a host that ignores its deadline
// shows as slow instead of hanging.
class EndlessStream : public ByteStream {
 public:
  StreamResult Write(std::string_view data, std::optional<SteadyTime>) override {
    if (data.find(kRead) != std::string_view::npos && !silentFrom_)
      silentFrom_ = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    return {data.size(), false, 0};
  }
  StreamResult Read(char* out, std::size_t max, std::optional<SteadyTime> deadline) override {
    if (!silentFrom_ || std::chrono::steady_clock::now() > *silentFrom_) {
      if (deadline) std::this_thread::sleep_until(*deadline);
      return {0, true, 0};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (max > 0) out[0] = '1';
    return {max > 0 ? 1u : 0u, false, 0};
  }

 private:
  std::optional<SteadyTime> silentFrom_;  // talks from the first "++read eoi" on
};

TEST(PrologixBus, AnEndlessReplyEndsAtTheDeadline) {
  PrologixBus bus(TestConfig(300), [](std::optional<SteadyTime>, int&) -> std::unique_ptr<ByteStream> {
    return std::make_unique<EndlessStream>();
  });
  const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
  std::string buffer(100000, '\0');
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(bus.ibrd(ud, buffer.data(), 100000), ERR | TIMO);
  EXPECT_EQ(ErrorCodeName(bus.status().iberr), "EABO");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The next call ends the read and throws the rest away; a sender that goes
  // on regardless fails it at its deadline too, and the command stays unsent.
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(Write(bus, ud, "X;"), ERR | TIMO);
  EXPECT_EQ(ErrorCodeName(bus.status().iberr), "EABO");
  EXPECT_EQ(bus.cause(), ":1234: the adapter went on sending a reply no call waits for");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(PrologixBus, TimeoutCodeSetsTheDeadlineWithoutAnOverride) {
  ScriptedAdapter adapter({});
  PrologixConfig c = TestConfig();
  c.deadlineMs.reset();
  PrologixBus bus(c, adapter.Connector());
  const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
  EXPECT_EQ(bus.ibconfig(ud, IbcTMO, 9), CMPL);  // 100 ms
  char byte = 0;
  EXPECT_EQ(bus.ibrd(ud, &byte, 1), ERR | TIMO);
  ExpectStatus(bus, ERR | TIMO, EABO, 0);
}

TEST(PrologixBus, ALostConnectionFailsWithEdvrUntilTheNextOpen) {
  ScriptedAdapter adapter({{"HALF OF", true}});
  PrologixBus bus(TestConfig(), adapter.Connector());
  const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
  std::string buffer(100, '\0');
  EXPECT_EQ(bus.ibrd(ud, buffer.data(), 100), ERR);
  ExpectStatus(bus, ERR, EDVR, ECONNRESET);
  EXPECT_EQ(Write(bus, ud, "IDN?;"), ERR);
  ExpectStatus(bus, ERR, EDVR, ECONNRESET);
  EXPECT_EQ(bus.ibloc(ud), ERR);
  EXPECT_EQ(bus.ibdev(0, 16, 0, kT30s, 0, 0), -1);
  ExpectStatus(bus, ERR, EDVR, ECONNREFUSED);
  EXPECT_EQ(adapter.connects, 2);
}

TEST(PrologixBus, BadArgumentsNeverReachTheAdapter) {
  ScriptedAdapter adapter({});
  PrologixBus bus(TestConfig(), adapter.Connector());
  const struct {
    int board, pad, sad, tmo;
  } opens[] = {{1, 16, 0, 14}, {0, -1, 0, 14}, {0, 31, 0, 14}, {0, 16, 5, 14}, {0, 16, 0x7F, 14}, {0, 16, 0, 18}};
  for (const auto& o : opens) {
    EXPECT_EQ(bus.ibdev(o.board, o.pad, o.sad, o.tmo, 0, 0), -1);
    ExpectStatus(bus, ERR, EARG, 0);
  }
  EXPECT_EQ(adapter.connects, 0);

  const int ud = bus.ibdev(0, 16, 0x7E, kT30s, 0, 0);
  ASSERT_EQ(ud, 16);
  const struct {
    int option, value, ibsta, iberr;
  } configs[] = {{IbcTMO, 11, CMPL, 0}, {IbcTMO, 18, ERR, EARG}, {IbcPAD, 31, ERR, EARG}, {IbcSAD, 0x5F, ERR, EARG},
                 {IbcEOSrd, 0, CMPL, 0}, {IbcEOSchar, 256, ERR, EARG}, {IbcEOT, 2, ERR, EARG}, {99, 0, ERR, EARG}};
  for (const auto& c : configs) {
    EXPECT_EQ(bus.ibconfig(ud, c.option, c.value), c.ibsta) << c.option << "=" << c.value;
    EXPECT_EQ(bus.status().iberr, c.iberr);
  }
  char byte = 0;
  EXPECT_EQ(bus.ibwrt(ud, nullptr, 3), ERR);
  EXPECT_EQ(bus.status().iberr, EARG);
  EXPECT_EQ(bus.ibrd(ud, &byte, -1), ERR);
  EXPECT_EQ(bus.status().iberr, EARG);
  EXPECT_EQ(bus.ibonl(ud, 0), CMPL);
  EXPECT_EQ(bus.openDescriptors(), 0u);
  EXPECT_EQ(Write(bus, ud, "IDN?;"), ERR);
  ExpectStatus(bus, ERR, EDVR, EBADF);
  EXPECT_EQ(adapter.Received(), kSetup);
}

TEST(PrologixBus, AStopWakesAWaitingReadAndOnlyTheGoToLocalFollows) {
  // The answer stalls after two bytes; only the stop can end the read before
  // a deadline this long, and it does so without TIMO.
  ScriptedAdapter adapter({{"12"}});
  PrologixBus bus(TestConfig(600000), adapter.Connector());
  StopSignal stop;
  CancelBus cancel(bus, stop);
  EXPECT_TRUE(cancel.wakeable());
  const int ud = cancel.ibdev(0, 16, 0, kT30s, 0, 0);
  EXPECT_EQ(Write(cancel, ud, "IDN?;"), CMPL);
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Request();
  });
  std::string buffer(100, '\0');
  // Straight to the backend, so a request that comes early still meets the wait.
  const int ibsta = bus.ibrd(ud, buffer.data(), 100);
  stopper.join();
  EXPECT_EQ(StatusBitNames(ibsta), StatusBitNames(ERR));
  EXPECT_EQ(ErrorCodeName(bus.status().iberr), ErrorCodeName(EABO));
  EXPECT_LE(bus.status().ibcntl, 2);

  EXPECT_EQ(Write(cancel, ud, "POIN?;"), ERR);
  ExpectStatus(cancel, ERR, EABO, 0);
  EXPECT_EQ(cancel.ibloc(ud), CMPL);
  EXPECT_EQ(adapter.Received(), std::string(kSetup) + "++addr 16\nIDN?;\n++read eoi\n++loc\n");
}

// A trace cut off mid-read by an earlier program, still on its way.
constexpr std::string_view kStaleTrace = "+4.17277343346199E-001,+0.00000000000000E+000\n";

TEST(PrologixBus, WhatAnEarlierProgramLeftNeverAnswersTheFirstQuery) {
  using Until = Leftover::Until;
  const struct {
    const char* name;
    Leftover leftover;
    bool opens;
  } cases[] = {
      {"bytes that came before the open", {Until::kTime, std::string(kStaleTrace), 1, 20}, true},
      {"an AR488 reading until a \"++\" line ends it", {Until::kPlusLine, std::string(kStaleTrace), 2, 0}, true},
      {"a Prologix finishing its read whatever the host sends", {Until::kTime, std::string(kStaleTrace), 2, 300},
       true},
      {"a binary reply pausing after an EOT byte", {Until::kTime, std::string("\x04\x00\x04", 3), 20, 300}, true},
      {"an adapter that never stops", {Until::kNever, std::string(kStaleTrace), 2, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAdapter adapter({{"QUORLIN\n\x04"}}, c.leftover);
    PrologixBus bus(TestConfig(1000), adapter.Connector());
    const int ud = bus.ibdev(0, 16, 0, kT30s, 0, 0);
    if (!c.opens) {
      EXPECT_EQ(ud, -1);
      ExpectStatus(bus, ERR, EDVR, EBUSY);
      EXPECT_EQ(bus.cause(), ":1234: the adapter went on sending what an earlier program asked for");
      continue;
    }
    ASSERT_EQ(ud, 16) << bus.cause();
    EXPECT_EQ(Write(bus, ud, "IDN?;"), CMPL);
    EXPECT_EQ(ReadText(bus, ud, 100), "QUORLIN\n");
    ExpectStatus(bus, CMPL | END, 0, 8);
    EXPECT_EQ(adapter.Received(), std::string(kSetup) + "++addr 16\nIDN?;\n++read eoi\n");
  }
}

TEST(PrologixBus, AReadStoppedMidReplyIsEndedAndDrainedBeforeTheNextJob) {
  // The rest comes in chunks far apart, the first long after the stop, so
  // the stopped read cannot have ended on its own.
  using Until = Leftover::Until;
  const struct {
    const char* name;
    Leftover rest;
  } cases[] = {
      {"an AR488 ends the read at the next \"++\" line", {Until::kPlusLine, std::string(kStaleTrace), 150, 0}},
      {"a Prologix passes on the rest, pausing after EOT bytes",
       {Until::kTime, std::string("\x04\x00\x04", 3), 150, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAdapter adapter({{"#A\x10\x00\x04", false, c.rest}, {"+2.01E+002\n\x04"}});
    PrologixConfig config = TestConfig(2000);
    config.drainQuietMs = 300;
    PrologixBus bus(config, adapter.Connector());
    StopSignal stop;
    CancelBus cancel(bus, stop);
    const int ud = cancel.ibdev(0, 16, 0, kT30s, 0, 0);
    EXPECT_EQ(Write(cancel, ud, "OUTPDATA;"), CMPL);
    std::thread stopper([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      stop.Request();
    });
    std::string buffer(100, '\0');
    EXPECT_EQ(bus.ibrd(ud, buffer.data(), 100), ERR);
    stopper.join();
    EXPECT_EQ(cancel.ibloc(ud), CMPL);
    stop.Reset();

    EXPECT_EQ(Write(cancel, ud, "POIN?;"), CMPL) << cancel.cause();
    EXPECT_EQ(ReadText(cancel, ud, 100), "+2.01E+002\n");
    ExpectStatus(cancel, CMPL | END, 0, 11);
    EXPECT_EQ(adapter.Received(), std::string(kSetup) +
                                      "++addr 16\nOUTPDATA;\n++read eoi\n++loc\n++auto 0\nPOIN?;\n++read eoi\n");
  }
}

TEST(PrologixBus, AMissingSerialDeviceFailsTheOpen) {
  std::string error;
  PrologixConfig c;
  c.transport = PrologixConfig::Transport::kSerial;
  c.device = "/nonexistent/ttyUSB9";
  c.resetWaitMs = 0;
  PrologixBus bus(c);
  EXPECT_EQ(bus.ibdev(0, 16, 0, kT30s, 0, 0), -1);
  ExpectStatus(bus, ERR, EDVR, ENOENT);
}

}  // namespace
}  // namespace quorlin::test
