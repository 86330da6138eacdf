#include "gpib/ni488/library_bus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#ifdef _WIN32
#include <winerror.h>
#endif
#include <string>
#include <vector>

#include "fake_library.h"
#include "app/bus_factory.h"
#include "base/write_errors.h"
#include "simulator/sim_bus.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

using namespace quorlin::gpib;

namespace fs = std::filesystem;
using test::FakeControl;
using test::FakeLoaded;
using test::FakeLog;
using test::PlaceLibrary;

// The system's codes for a library file that is not there and for a symbol
// a library lacks, and the loader's words for the first.
#ifdef _WIN32
constexpr long kNoFile = ERROR_MOD_NOT_FOUND;
constexpr long kNoSymbol = ERROR_PROC_NOT_FOUND;
std::string NoFileCause(const std::string& path) {
  return path + ": cannot be loaded: " + ErrorText(ERROR_MOD_NOT_FOUND);
}
#else
// Both failures give the same code here, so the count alone cannot tell a missing file from a
// missing symbol; the cause text does.
constexpr long kNoFile = ENOENT;
constexpr long kNoSymbol = ENOENT;
std::string NoFileCause(const std::string& path) {
  return path + ": cannot open shared object file: No such file or directory";
}
#endif

// iberr is compared only when ERR is set, since it has no meaning after a successful call.
void ExpectStatus(const Bus& bus, int ibsta, int iberr, long ibcntl) {
  EXPECT_EQ(bus.status().ibsta, ibsta) << StatusBitNames(bus.status().ibsta);
  if (ibsta & ERR) {
    EXPECT_EQ(bus.status().iberr, iberr) << ErrorCodeName(bus.status().iberr);
  }
  EXPECT_EQ(bus.status().ibcntl, ibcntl);
}

// What one call left behind, comparable across buses.
struct Outcome {
  long result;
  BusStatus status;
  std::string bytes;
  // Compares the status field by field; result and bytes must match as well.
  bool operator==(const Outcome& o) const {
    return result == o.result && status.ibsta == o.status.ibsta && status.iberr == o.status.iberr &&
           status.ibcntl == o.status.ibcntl && bytes == o.bytes;
  }
};

// GoogleTest finds this by argument-dependent lookup and uses it to print mismatches readably.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{" << o.result << ", " << StatusBitNames(o.status.ibsta) << ", " << o.status.iberr << ", "
      << o.status.ibcntl << ", \"" << o.bytes << "\"}";
}

// What the driver does on Initialize and one identification query.
std::vector<Outcome> Exchange(Bus& bus) {
  std::vector<Outcome> out;
  // The status is read when the lambda body runs, which is after the call in its argument has
  // finished, so each entry pairs a result with its own status.
  const auto note = [&](long result, std::string bytes = {}) { out.push_back({result, bus.status(), bytes}); };
  const int ud = bus.ibdev(0, 16, 0, 14, 0, 0);
  note(ud);
  // These five calls take entries 1 to 5, after ibdev at 0. The write is then entry 6 and the read
  // entry 7, which the flavour test indexes directly.
  for (int option : {IbcEOSwrt, IbcEOSrd, IbcEOSchar, IbcEOT, IbcEOScmp}) note(bus.ibconfig(ud, option, 0));
  note(bus.ibwrt(ud, "IDN?;", 5));
  char reply[100];
  const int sta = bus.ibrd(ud, reply, sizeof reply);
  const long got = bus.status().ibcntl;
  // The count is used as a length only when it lies within the 100-byte buffer; otherwise the text
  // stays empty. This keeps a wrong count from reading past the reply.
  note(sta, std::string(reply, static_cast<std::size_t>(got >= 0 && got <= 100 ? got : 0)));
  note(bus.ibloc(ud));
  note(bus.ibonl(ud, 0));
  return out;
}

// The exact log that Exchange must leave behind; changing a call there means changing this text.
constexpr const char* kExchangeLog =
    "ibdev(0,16,0,14,0,0)\n"
    "ibconfig(16,13,0)\nibconfig(16,12,0)\nibconfig(16,15,0)\nibconfig(16,4,0)\nibconfig(16,14,0)\n"
    "ibwrt(16,\"IDN?;\",5)\n"
    "ibrd(16,100)\n"
    "ibloc(16)\n"
    "ibonl(16,0)\n";

struct Flavour {
  const char* name;
  const char* path;
};

void PrintTo(const Flavour& f, std::ostream* os) { *os << f.name; }

class LibraryFlavourTest : public ::testing::TestWithParam<Flavour> {};

// Each export set must give exactly what the simulated bus gives in-process.
TEST_P(LibraryFlavourTest, ExchangeMatchesTheBusBehindTheLibrary) {
  sim::SimBus reference;
  const std::vector<Outcome> expected = Exchange(reference);
  // Entry 7 is the read. It must have ended with END and without ERR, so that the comparison below
  // is not between two failed exchanges.
  ASSERT_EQ(expected[7].status.ibsta & (ERR | END), END);
  ASSERT_EQ(expected[7].bytes.rfind(sim::SimulatedAnalyzer::kIdentification, 0), 0u);

  LibraryBus bus(GetParam().path);
  // Constructing the bus must not load anything; the first call does.
  EXPECT_FALSE(FakeLoaded(GetParam().path)) << "loaded before the first call";
  EXPECT_EQ(Exchange(bus), expected);
  // The log can still be read after ibonl because the bus is alive and keeps the library loaded.
  EXPECT_EQ(FakeLog(GetParam().path), kExchangeLog);
  EXPECT_EQ(bus.libraryName(), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Flavours, LibraryFlavourTest,
                         ::testing::Values(Flavour{"ThreadFunctionsAndCells", FAKE_LINUX},
                                           Flavour{"LinuxGpibCellsOnly", FAKE_CELLS},
                                           Flavour{"Gpib32UserCells", FAKE_GPIB32},
                                           Flavour{"Ni4882WithoutThreadIbcntl", FAKE_NI4882}),
                         [](const auto& info) { return std::string(info.param.name); });

// The process-wide cells may belong to another thread's call.
TEST(LibraryBusTest, ThreadFunctionsWinOverCells) {
  for (const char* path : {FAKE_LINUX, FAKE_NI4882}) {
    SCOPED_TRACE(path);
    LibraryBus bus(path);
    const int ud = bus.ibdev(0, 16, 0, 14, 0, 0);
    // From here on any process-wide cells keep the values ibdev left, with a count of 0. Seeing
    // count 5 after the write therefore proves that the thread functions were read.
    FakeControl(path, "freeze");
    bus.ibwrt(ud, "IDN?;", 5);
    ExpectStatus(bus, CMPL, 0, 5);
  }
}

TEST(LibraryBusTest, WriteWithoutListenerFailsWithEnol) {
  LibraryBus bus(FAKE_LINUX);
  const int ud = bus.ibdev(0, 16, 0, 14, 0, 0);
  ASSERT_EQ(ud, 16);
  // Sent after ibdev, because the control has no effect until the library is loaded.
  FakeControl(FAKE_LINUX, "nolistener");
  EXPECT_NE(bus.ibwrt(ud, "DEBU ON;", 8) & ERR, 0);
  EXPECT_EQ(bus.status().iberr, ENOL);
}

TEST(LibraryBusTest, UnansweredReadTimesOut) {
  LibraryBus bus(FAKE_LINUX);
  const int ud = bus.ibdev(0, 16, 0, 14, 0, 0);
  FakeControl(FAKE_LINUX, "timeout=IDN?");
  bus.ibwrt(ud, "IDN?;", 5);
  // The fault withholds only the reply: the write still succeeds with all 5 bytes, and the error
  // shows up on the read.
  ExpectStatus(bus, CMPL, 0, 5);
  char reply[100];
  const int sta = bus.ibrd(ud, reply, sizeof reply);
  // Masked, so other status bits do not matter; both ERR and TIMO must be set.
  EXPECT_EQ(sta & (ERR | TIMO), ERR | TIMO);
  EXPECT_EQ(bus.status().iberr, EABO);
  EXPECT_EQ(bus.status().ibcntl, 0);
}

TEST(LibraryBusTest, MissingLibraryFailsEveryCallWithEdvr) {
  const quorlin::test::ScratchDir scratch;
  const fs::path path = fs::path(scratch.path()) / "libgpib.so.0";
  LibraryBus bus(path.string());
  EXPECT_EQ(bus.ibdev(0, 16, 0, 14, 0, 0), -1);
  ExpectStatus(bus, ERR, EDVR, kNoFile);
  EXPECT_EQ(bus.cause(), NoFileCause(path.string()));
  // ibdev reports failure as -1 because it returns a descriptor, while the other calls return the
  // status word, here just ERR.
  EXPECT_EQ(bus.ibwrt(16, "IDN?;", 5), ERR);
  ExpectStatus(bus, ERR, EDVR, kNoFile);
  char reply[8];
  EXPECT_EQ(bus.ibrd(16, reply, sizeof reply), ERR);
  EXPECT_EQ(bus.ibloc(16), ERR);
  ExpectStatus(bus, ERR, EDVR, kNoFile);
  EXPECT_TRUE(bus.libraryName().empty());
}

TEST(LibraryBusTest, LibraryInstalledAfterAFailedCallIsPickedUp) {
  const quorlin::test::ScratchDir scratch;
  const fs::path path = fs::path(scratch.path()) / "libgpib.so.0";
  LibraryBus bus(path.string());
  EXPECT_EQ(bus.ibdev(0, 16, 0, 14, 0, 0), -1);
  // The same bus object is used again, so a failed load must not be remembered.
  PlaceLibrary(FAKE_LINUX, path);
  EXPECT_EQ(bus.ibdev(0, 16, 0, 14, 0, 0), 16);
  ExpectStatus(bus, CMPL, 0, 0);
  EXPECT_EQ(bus.cause(), "");
  // A single entry: the first ibdev failed before any library was there to log it.
  EXPECT_EQ(FakeLog(path.string()), "ibdev(0,16,0,14,0,0)\n");
}

TEST(LibraryBusTest, LibraryWithoutStatusIsReleasedAndItsFixedVersionLoads) {
  const quorlin::test::ScratchDir scratch;
  const fs::path path = fs::path(scratch.path()) / "libgpib.so.0";
  // The file loads but does not publish a status, so the bus has to reject it after opening it.
  PlaceLibrary(FAKE_NOSTATUS, path);
  LibraryBus bus(path.string());
  EXPECT_EQ(bus.ibdev(0, 16, 0, 14, 0, 0), -1);
  ExpectStatus(bus, ERR, EDVR, kNoSymbol);
  EXPECT_FALSE(FakeLoaded(path.string())) << "kept loaded without its status";
  // Were the old one still mapped, loading by the same name would return it.
  PlaceLibrary(FAKE_LINUX, path);
  // The log checked below can come only from the new file, which shows that the name was opened
  // afresh.
  EXPECT_EQ(bus.ibdev(0, 16, 0, 14, 0, 0), 16);
  ExpectStatus(bus, CMPL, 0, 0);
  EXPECT_EQ(FakeLog(path.string()), "ibdev(0,16,0,14,0,0)\n");
}

TEST(LibraryBusTest, MissingRoutineFailsAloneAndIsLookedUpAgain) {
  LibraryBus bus(FAKE_NOIBLOC);
  const int ud = bus.ibdev(0, 16, 0, 14, 0, 0);
  ASSERT_EQ(ud, 16);
  EXPECT_EQ(bus.ibloc(ud), ERR);
  ExpectStatus(bus, ERR, EDVR, kNoSymbol);
  EXPECT_EQ(bus.cause(), std::string(FAKE_NOIBLOC) + ": lacks the routine ibloc: not an NI-488.2-compatible library");
  // A routine that is present still works after the failed one, and its success replaces the error
  // status.
  bus.ibwrt(ud, "IDN?;", 5);
  ExpectStatus(bus, CMPL, 0, 5);
  EXPECT_EQ(bus.ibloc(ud), ERR);
  ExpectStatus(bus, ERR, EDVR, kNoSymbol);
  // Neither ibloc attempt appears, since there was no routine to call.
  EXPECT_EQ(FakeLog(FAKE_NOIBLOC), "ibdev(0,16,0,14,0,0)\nibwrt(16,\"IDN?;\",5)\n");
}

TEST(LibraryBusTest, DestructionUnloadsTheLibrary) {
  {
    // The block ends the bus's lifetime, so the check after it sees the state left by the
    // destructor.
    LibraryBus bus(FAKE_LINUX);
    bus.ibdev(0, 16, 0, 14, 0, 0);
    EXPECT_TRUE(FakeLoaded(FAKE_LINUX));
  }
  EXPECT_FALSE(FakeLoaded(FAKE_LINUX));
}

// A primary and secondary address pair. The cases put the limits at 0 to 30 for pad, and at 0 or
// 0x60 to 0x7E for sad.
struct Address {
  int pad;
  int sad;
  bool valid;
};

void PrintTo(const Address& a, std::ostream* os) { *os << "pad " << a.pad << " sad " << a.sad; }

class LibraryAddressTest : public ::testing::TestWithParam<Address> {};

// Out-of-range addresses must never reach linux-gpib's ibdev.
TEST_P(LibraryAddressTest, OnlyValidAddressesReachTheLibrary) {
  const Address a = GetParam();
  {
    // With a fresh bus, a bad address must be refused before the library is even loaded, so EARG
    // comes with count 0 and nothing is mapped.
    LibraryBus fresh(FAKE_LINUX);
    const int ud = fresh.ibdev(0, a.pad, a.sad, 14, 0, 0);
    if (a.valid) {
      EXPECT_EQ(ud, 16);
      EXPECT_EQ(FakeLog(FAKE_LINUX), "ibdev(0," + std::to_string(a.pad) + "," + std::to_string(a.sad) + ",14,0,0)\n");
    } else {
      EXPECT_EQ(ud, -1);
      ExpectStatus(fresh, ERR, EARG, 0);
      EXPECT_FALSE(FakeLoaded(FAKE_LINUX));
    }
  }
  if (a.valid) return;
  // The second half repeats the bad address with the library already loaded, where only the log
  // can show that the call was held back: it keeps just the valid ibdev.
  LibraryBus loaded(FAKE_LINUX);
  ASSERT_EQ(loaded.ibdev(0, 16, 0, 14, 0, 0), 16);
  EXPECT_EQ(loaded.ibdev(0, a.pad, a.sad, 14, 0, 0), -1);
  ExpectStatus(loaded, ERR, EARG, 0);
  EXPECT_EQ(FakeLog(FAKE_LINUX), "ibdev(0,16,0,14,0,0)\n");
}

INSTANTIATE_TEST_SUITE_P(Addresses, LibraryAddressTest,
                         ::testing::Values(Address{0, 0, true}, Address{30, 0x60, true}, Address{30, 0x7E, true},
                                           Address{31, 0, false}, Address{-1, 0, false}, Address{16, 1, false},
                                           Address{16, 30, false}, Address{16, 0x5F, false},
                                           Address{16, 0x7F, false}, Address{16, -1, false}),
                         [](const auto& info) {
                           const Address& a = info.param;
                           // GoogleTest parameter names cannot contain a minus sign, so it is
                           // spelled out: pad 16 with sad -1 becomes "Pad16SadMinus1", and 0x60
                           // appears as 96.
                           const auto text = [](int v) { return v < 0 ? "Minus" + std::to_string(-v) : std::to_string(v); };
                           return "Pad" + text(a.pad) + "Sad" + text(a.sad);
                         });

TEST(LibraryBusTest, NegativeCountsAreRefused) {
  LibraryBus bus(FAKE_LINUX);
  const int ud = bus.ibdev(0, 16, 0, 14, 0, 0);
  char buffer[4];
  // A negative count would turn into a huge one in libraries that take an unsigned size, so the
  // bus refuses it itself and the log shows only ibdev.
  EXPECT_EQ(bus.ibwrt(ud, "X", -1), ERR);
  EXPECT_EQ(bus.status().iberr, EARG);
  EXPECT_EQ(bus.ibrd(ud, buffer, -1), ERR);
  EXPECT_EQ(bus.status().iberr, EARG);
  EXPECT_EQ(FakeLog(FAKE_LINUX), "ibdev(0,16,0,14,0,0)\n");
}

// The path is taken verbatim, commas and equals signs included.
TEST(LibraryBusTest, FactoryHandsThePathToTheBackend) {
  const quorlin::test::ScratchDir scratch;
  // The name contains the characters that separate options in other bus descriptions, so a factory
  // that split the text would look for the wrong file.
  const fs::path dir = fs::path(scratch.path()) / "drivers,v=2";
  fs::create_directories(dir);
  const fs::path path = dir / "libgpib.so.0";
  PlaceLibrary(FAKE_LINUX, path);
  Result<std::unique_ptr<Bus>> made = MakeBus("ni488:" + path.string());
  ASSERT_TRUE(made) << made.failure().text;
  // Declared after scratch and so destroyed before it, which releases the library while its folder
  // object still exists.
  const std::unique_ptr<Bus> bus = std::move(*made);
  EXPECT_EQ(bus->ibdev(0, 16, 0, 14, 0, 0), 16);
  EXPECT_EQ(FakeLog(path.string()), "ibdev(0,16,0,14,0,0)\n");
}

}  // namespace
}  // namespace quorlin::test
