/*
 * Checks the text of an S2P file and how that text reaches the disk. Fixture and Sweep build the
 * data, FormatS2p turns it into the reference text, and WriteS2pFile is then judged by the file's
 * bytes, the folder's contents and the failures gathered in Messages. The later tests provoke
 * faults such as a full disk, a size limit and read-only mounts. Tests that change limits, mounts
 * or the user do so in a child process, which returns an empty string for success or a description
 * of what went wrong.
 */
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/conversions.h"
#include "analyzer/trace_decoding.h"
#include "support/isolated_child.h"
#include "support/scratch_dir.h"
#include "touchstone/s2p_writer.h"

namespace quorlin::test {
namespace {

// The order is month, day, year, hour, minute, second, as the date line in kHeader shows.
constexpr Timestamp kJuly2008{7, 2, 2008, 3, 38, 55};
const std::string kHeader =
    "!\r\n"
    "!\r\n"
    "!User Info: I'm lazy \r\n"
    "! Date: 07/02/2008  Time: 03:38:55\r\n"
    "!file created with Quorlin " QUORLIN_VERSION "\r\n"
    "!!!!!\r\n"
    "# GHz s ma r 50\r\n";

// Four slots and a grid owned by the test.
struct Fixture {
  std::vector<double> freqs;
  std::array<std::vector<Complex>, 4> slots;

  // The slots start out as zeros, the same length as the grid. A test that replaces one of the
  // vectors has to keep the lengths equal.
  explicit Fixture(std::size_t points) : freqs(points) {
    for (auto& s : slots) s.assign(points, Complex{});
  }
  // Slot s becomes S-parameter s. The fixed time keeps the header the same from run to run, which
  // the exact comparisons need.
  TwoPort Data() const {
    TwoPort d;
    d.frequencies = freqs;
    for (int s = 0; s < kSparamCount; ++s) d.sparams[s] = slots[static_cast<std::size_t>(s)];
    d.taken = kJuly2008;
    return d;
  }
};

// The grid starts at 300 kHz and climbs by 10 MHz, so point 2 lies at 20.3 MHz and WriteS2pFile
// accepts the order. The values depend on the index alone, so a second call with the same count
// gives the same text and can serve as the reference.
Fixture Sweep(std::size_t points) {
  Fixture f(points);
  for (std::size_t i = 0; i < points; ++i) {
    const double x = static_cast<double>(i);
    f.freqs[i] = 3e5 + x * 1e7;
    f.slots[0][i] = {0.9 * std::cos(x), 0.9 * std::sin(x)};
    f.slots[1][i] = {0.1 * x, -0.02 * x};
    f.slots[2][i] = {-0.001 * x, 0.5};
    f.slots[3][i] = {0.3, -0.3 * std::cos(x)};
  }
  return f;
}

// The sink keeps a pointer to this object, so the object must outlive the call it is passed to.
// Messages of other kinds are dropped, and the tests compare the whole list, so a failure reported
// twice shows up too.
struct Messages {
  std::vector<std::string> failures;
  MessageSink Sink() {
    return [this](MessageKind kind, const std::string& text, const std::string&) {
      if (kind == MessageKind::kFailure) failures.push_back(text);
    };
  }
};

// Lets a test state a point in the magnitude and degrees that the file shows.
Complex FromPolar(double magnitude, double degrees) {
  const double r = degrees * kRadiansPerDegreePiToEightDecimals;
  return {magnitude * std::cos(r), magnitude * std::sin(r)};
}

TEST(S2pWriter, DefaultName) {
  struct Row {
    Timestamp t;
    std::string expected;
  };
  // Fields are padded with zeros to a fixed width, the year to four digits: year 987 gives 0987.
  const Row rows[] = {
      {kJuly2008, "QVX_S2P_07022008_033855.s2p"},
      {{12, 31, 2099, 23, 59, 59}, "QVX_S2P_12312099_235959.s2p"},
      {{1, 1, 987, 0, 0, 0}, "QVX_S2P_01010987_000000.s2p"},
  };
  for (const Row& r : rows) EXPECT_EQ(MakeDefaultS2pName(r.t), r.expected);
}

TEST(S2pWriter, ExactText) {
  Fixture f(3);
  // These frequencies go up and then down again. FormatS2p writes them as they come; the check for
  // increasing order belongs to WriteS2pFile.
  f.freqs = {300e6, 10e9, 1.5e9};
  f.slots[0] = {FromPolar(0.5, -45.5), {-1, 0}, {0, 0.25}};
  // The first value, exactly 50 + 0i, is expected as magnitude 0 and angle 0 in the first row. The
  // last value of slot 2, with an imaginary part of 1e-9, is expected as 50. An ordinary value
  // such as 3 + 4i gives 5 at 53.130102 degrees.
  f.slots[1] = {{50, 0}, {3, 4}, {1000, 0}};
  f.slots[2] = {{0, -1}, {0.001, 0}, {50, 1e-9}};
  // slot 3 stays as never read
  const std::string expected =
      kHeader +
      "0.3000000000\t0.500000\t-45.500000\t0.000000\t0.000000\t1.000000\t-90.000000\t0.000000\t0.000000\t\r\n"
      "10.0000000000\t1.000000\t180.000000\t5.000000\t53.130102\t0.001000\t0.000000\t0.000000\t0.000000\t\r\n"
      "1.5000000000\t0.250000\t90.000000\t1000.000000\t0.000000\t50.000000\t0.000000\t0.000000\t0.000000\t\r\n";
  EXPECT_EQ(FormatS2p(f.Data(), "I'm lazy"), expected);
}

TEST(S2pWriter, HeaderOnly) {
  // Traces without a grid write no rows (a driver with a count of 0 or below gives none).
  TwoPort d = Fixture(2).Data();
  d.frequencies.clear();
  EXPECT_EQ(FormatS2p(d, "I'm lazy"), kHeader);
}

TEST(S2pWriter, UserInfoLineBreaksBecomeBlanks) {
  const std::string text = FormatS2p(Fixture(0).Data(), "two\r\nlines\nand\rmore");
  // CR and LF become one blank each, so the CR LF pair leaves two. A break let through would start
  // a new line in the header that lacks the leading "!".
  EXPECT_NE(text.find("!User Info: two  lines and more \r\n! Date:"), std::string::npos) << text;
}

// Every field read the way printf writes it in the C locale.
TEST(S2pWriter, FieldsMatchPrintf) {
  // The grid covers zero, a negative, a value with some 290 digits before the point once divided
  // by 1e9, and 9.99999999995 GHz, which lies at the rounding edge of the tenth decimal.
  const double freqs[] = {0, 1e-3, -1e9, 123456789012.5, 1e300, 9.99999999995e9};
  const Complex values[] = {{0.1234565, 0},   {1e-7, 0},        {-1e-7, -1e-12}, {12345.678, -0.001},
                            {INFINITY, 0},    {-INFINITY, 0},   {NAN, 0},        {1e300, -1e300},
                            {-0.0, -0.0},     {2.5e-7, -2.5e-7}};
  for (const double hz : freqs) {
    for (const Complex v : values) {
      Fixture f(1);
      f.freqs[0] = hz;
      for (auto& s : f.slots) s[0] = v;
      std::string expected;
      // A magnitude near 1e300 takes over 300 characters in %f notation, so a small buffer would
      // cut the expected text short.
      char buf[800];
      std::snprintf(buf, sizeof buf, "%012.010f\t", hz * 1.0 / 1e9);
      expected += buf;
      // The expected text goes through ToPolar as well, so this test judges how numbers are
      // written and leaves the conversion to ExactText.
      const Complex p = ToPolar(v, {50, 0});
      for (int s = 0; s < kSparamCount; ++s) {
        // The zero flag does not apply to infinity or NaN in C, so printf fills those to eight
        // characters with blanks.
        std::snprintf(buf, sizeof buf, "%08.06f\t%08.06f\t", p.real, p.imag);
        expected += buf;
      }
      expected += "\r\n";
      const std::string text = FormatS2p(f.Data(), "I'm lazy");
      // A wrong header has to stop the test here: substr below throws when the text is shorter
      // than its start position.
      ASSERT_EQ(text.substr(0, kHeader.size()), kHeader);
      EXPECT_EQ(text.substr(kHeader.size()), expected) << hz << " " << v.real << "," << v.imag;
    }
  }
}

TEST(S2pWriter, DecimalCommaLocaleChangesNothing) {
  const Fixture f = Sweep(40);
  const std::string reference = FormatS2p(f.Data(), "I'm lazy");
  ASSERT_NE(reference.find("0.9"), std::string::npos);
  // The locale belongs to the whole process. A machine without it fails the test, as the check
  // would otherwise pass without having seen a decimal comma.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale must be installed";
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  const std::string localized = probe;
  const std::string text = FormatS2p(f.Data(), "I'm lazy");
  // Decoding runs under the same locale, since reading numbers can go wrong on the comma just as
  // writing them can.
  Complex decoded[1];
  const std::string point = "    1.25000000000000E-01,   -2.50000000000000E+00\n";
  const DecodeResult r = DecodeForm4(point, 1, decoded);
  // The C locale comes back before the results are judged, because a failed ASSERT leaves the
  // function at once and later tests would inherit the comma.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(localized, "0,5");  // the locale really is in force
  EXPECT_EQ(text, reference);
  ASSERT_EQ(r, DecodeResult::kOk);
  EXPECT_EQ(decoded[0], (Complex{0.125, -2.5}));
}

TEST(S2pWriter, WritesANewFile) {
  ScratchDir dir;
  const Fixture f = Sweep(5);
  Messages m;
  const std::string path = dir / "new.s2p";
  ASSERT_TRUE(WriteS2pFile(path, f.Data(), "I'm lazy", m.Sink()));
  EXPECT_TRUE(m.failures.empty());
  EXPECT_EQ(ReadWholeFile(path), FormatS2p(f.Data(), "I'm lazy"));
  // The listing has to hold the new file alone, so a temporary left behind would show.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"new.s2p"});
}

// Rows a Touchstone reader would refuse never reach the disk, and an old file stays.
TEST(S2pWriter, FrequenciesThatDoNotIncreaseAreRefused) {
  // In the third row, 0.01 Hz is 1e-11 GHz, below the ten decimals written, so all three points
  // would read 1.0000000000. NaN compares false with everything, so a check that looks for a step
  // down or an equal pair would let it pass; the order has to be shown to increase.
  const struct {
    const char* name;
    std::vector<double> freqs;
  } cases[] = {
      {"one frequency throughout (CW)", {1e9, 1e9, 1e9}},
      {"backwards", {2e9, 1.5e9, 1e9}},
      {"apart by less than the file's 0.1 Hz", {1e9, 1e9 + 0.01, 1e9 + 0.02}},
      {"not a number", {1e9, std::nan(""), 2e9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir / "kept.s2p";
    WriteWholeFileForTest(path, "old\r\n");
    Fixture f = Sweep(c.freqs.size());
    // Sweep gave the slots as many points as this grid has, so the frequencies are the sole reason
    // for the refusal.
    f.freqs = c.freqs;
    Messages m;
    EXPECT_FALSE(WriteS2pFile(path, f.Data(), "I'm lazy", m.Sink()));
    EXPECT_EQ(m.failures, std::vector<std::string>{"error writing file: the frequencies do not increase"});
    EXPECT_EQ(ReadWholeFile(path), "old\r\n");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"kept.s2p"});
  }
}

TEST(S2pWriter, ReplacesAnExistingFileKeepingItsMode) {
  ScratchDir dir;
  const std::string path = dir / "old.s2p";
  WriteWholeFileForTest(path, std::string(100000, 'x'));  // longer than the new text
  // chmod is not subject to the umask, so the mode to be kept is known exactly.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const Fixture f = Sweep(3);
  Messages m;
  ASSERT_TRUE(WriteS2pFile(path, f.Data(), "I'm lazy", m.Sink()));
  // Comparing the whole file also catches old bytes left behind the end of the shorter new text.
  EXPECT_EQ(ReadWholeFile(path), FormatS2p(f.Data(), "I'm lazy"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"old.s2p"});
}

TEST(S2pWriter, FollowsSymbolicLinks) {
  struct Row {
    std::string name;
    bool targetExists;
  };
  for (const Row& r : {Row{"existing target", true}, Row{"dangling link", false}}) {
    SCOPED_TRACE(r.name);
    ScratchDir dir;
    std::filesystem::create_directory(dir / "data");
    if (r.targetExists) WriteWholeFileForTest(dir / "data/real.s2p", "old");
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory. The dangling link must lead to a new file at data/real.s2p.
    ASSERT_EQ(symlink("data/real.s2p", (dir / "link.s2p").c_str()), 0);
    const Fixture f = Sweep(2);
    Messages m;
    ASSERT_TRUE(WriteS2pFile(dir / "link.s2p", f.Data(), "I'm lazy", m.Sink()));
    // Renaming a finished file onto the link's own name would put a plain file in its place and
    // leave the target stale.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.s2p"));
    EXPECT_EQ(ReadWholeFile(dir / "data/real.s2p"), FormatS2p(f.Data(), "I'm lazy"));
    EXPECT_EQ(Entries(dir / "data"), std::vector<std::string>{"real.s2p"});
  }
}

TEST(S2pWriter, PathsThatCannotBeCreated) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "folder");
  WriteWholeFileForTest(dir / "plain", "x");
  // These fail for different reasons: a parent folder that does not exist, a folder in place of a
  // file, with and without a trailing slash, and a plain file used as a folder. The user sees the
  // same message for each.
  const std::string paths[] = {dir / "missing/x.s2p", dir / "folder", dir / "folder/", dir / "plain/x.s2p", ""};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Messages m;
    EXPECT_FALSE(WriteS2pFile(path, Sweep(2).Data(), "I'm lazy", m.Sink()));
    EXPECT_EQ(m.failures, std::vector<std::string>{"error opening file"});
  }
  // None of the refused paths may leave a trace, be it a new file, a temporary or a change to the
  // plain file.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"folder", "plain"}));
  EXPECT_TRUE(Entries(dir / "folder").empty());
  EXPECT_EQ(ReadWholeFile(dir / "plain"), "x");
}

TEST(S2pWriter, DevFullIsWrittenInPlaceAndReportsTheError) {
  // /dev/full is a Linux device on which writes fail with ENOSPC. The device number and inode are
  // noted here to show afterwards that the node was not replaced by a regular file.
  struct stat before {};
  if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full here";
  Messages m;
  EXPECT_FALSE(WriteS2pFile("/dev/full", Sweep(2).Data(), "I'm lazy", m.Sink()));
  EXPECT_EQ(m.failures, std::vector<std::string>{"error writing file: No space left on device"});
  struct stat after {};
  ASSERT_EQ(stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(S2pWriter, VeryLongUserInfo) {
  ScratchDir dir;
  const std::string info(1 << 20, 'u');
  Messages m;
  ASSERT_TRUE(WriteS2pFile(dir / "long.s2p", Sweep(3).Data(), info, m.Sink()));
  const std::string text = ReadWholeFile(dir / "long.s2p");
  EXPECT_EQ(text, FormatS2p(Sweep(3).Data(), info));
  // Offset 6 skips the two opening lines of three bytes each. The length is 12 for "!User Info: ",
  // then the text, then 3 for the blank and CR LF.
  EXPECT_EQ(text.compare(6, 12 + info.size() + 3, "!User Info: " + info + " \r\n"), 0);
}

// What a failed replacement must leave: the old file with its text and mode, nothing else.
std::string CheckOldFileSurvived(const std::string& dir, const std::string& path, const std::string& oldText,
                                 mode_t mode) {
  // An empty result means that nothing is wrong. The folder must hold the old file alone, so
  // callers may not keep other files in it.
  if (ReadWholeFile(path) != oldText) return "the old file changed";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || (st.st_mode & 07777) != mode) return "the old file's mode changed";
  const auto entries = Entries(dir);
  if (entries.size() != 1) return "left behind: " + Describe(entries);
  return "";
}

TEST(S2pWriter, FileSizeLimitKeepsTheOldFile) {
  ScratchDir dir;
  const std::string path = dir / "kept.s2p";
  // The size limit and the ignored signal apply to a whole process and a lowered hard limit cannot
  // be raised again without privilege, so they are set in a child.
  const std::string result = RunInChild([&]() -> std::string {
    WriteWholeFileForTest(path, "old contents\r\n");
    chmod(path.c_str(), 0604);
    // Going past the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
    // the write fails with EFBIG and the writer can report it.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "SKIP: setrlimit failed";
    Messages m;
    // A row takes at least 87 bytes: 13 for the frequency, 72 for eight fields and 2 for the line
    // end. 200 rows come to 17400 or more, well past the limit of 4096.
    if (WriteS2pFile(path, Sweep(200).Data(), "I'm lazy", m.Sink())) return "reported success";
    if (m.failures != std::vector<std::string>{"error writing file: File too large"}) {
      return "messages: " + Describe(m.failures);
    }
    return CheckOldFileSurvived(dir.path(), path, "old contents\r\n", 0604);
  });
  // This has to come before the comparison, as a "SKIP:" text is not empty and would count as a
  // failure.
  QUORLIN_REPORT_SKIP(result);
  EXPECT_EQ(result, "");
}

TEST(S2pWriter, FullDisk) {
  ScratchDir dir;
  const std::string result = RunInChild([&]() -> std::string {
    if (std::string entered = EnterMountNamespace(); !entered.empty()) return entered;
    // The small file system covers the scratch folder inside the child's own mount namespace. The
    // old file is written after the mount, since anything put there earlier would be hidden. 1601
    // rows need over 139000 bytes against 16 KiB.
    if (std::string mounted = MountTmpfs(dir.path(), "16k"); !mounted.empty()) return mounted;
    const std::string path = dir / "kept.s2p";
    WriteWholeFileForTest(path, "old contents\r\n");
    chmod(path.c_str(), 0640);
    Messages m;
    if (WriteS2pFile(path, Sweep(1601).Data(), "I'm lazy", m.Sink())) return "replacing reported success";
    if (m.failures != std::vector<std::string>{"error writing file: No space left on device"}) {
      return "messages: " + Describe(m.failures);
    }
    if (std::string kept = CheckOldFileSurvived(dir.path(), path, "old contents\r\n", 0640); !kept.empty()) {
      return kept;
    }
    // A new file that does not fit is not left half-written either.
    m.failures.clear();
    if (WriteS2pFile(dir / "new.s2p", Sweep(1601).Data(), "I'm lazy", m.Sink())) {
      return "a new file reported success";
    }
    if (m.failures != std::vector<std::string>{"error writing file: No space left on device"}) {
      return "messages for the new file: " + Describe(m.failures);
    }
    // The one entry allowed is kept.s2p from the first half.
    if (Entries(dir.path()).size() != 1) return "left behind: " + Describe(Entries(dir.path()));
    return "";
  });
  QUORLIN_REPORT_SKIP(result);
  EXPECT_EQ(result, "");
}

TEST(S2pWriter, ReadOnlyFolderHoldingAWritableFile) {
  ScratchDir dir;
  const std::string folder = dir / "ro";
  std::filesystem::create_directory(folder);
  // A bind mount needs an existing file to sit on, and this is it. What is read and written
  // through that name in the child is backing.s2p.
  WriteWholeFileForTest(folder + "/in-ro.s2p", "placeholder");
  WriteWholeFileForTest(dir / "backing.s2p", "old");
  const std::string result = RunInChild([&]() -> std::string {
    if (std::string entered = EnterMountNamespace(); !entered.empty()) return entered;
    // The folder becomes read-only; the file in it stays writable through a
    // writable bind mount of its own, so no temporary can be made beside it.
    if (std::string bound = BindReadOnlyFolderWithWritableFile(folder, folder + "/in-ro.s2p", dir / "backing.s2p");
        !bound.empty())
      return bound;
    Messages m;
    const Fixture f = Sweep(4);
    if (!WriteS2pFile(folder + "/in-ro.s2p", f.Data(), "I'm lazy", m.Sink())) {
      return "writing in place failed: " + Describe(m.failures);
    }
    if (ReadWholeFile(folder + "/in-ro.s2p") != FormatS2p(f.Data(), "I'm lazy")) {
      return "the file does not hold the new text";
    }
    if (WriteS2pFile(folder + "/new.s2p", f.Data(), "I'm lazy", m.Sink())) {
      return "a new file in a read-only folder reported success";
    }
    // The list is shared with the write in place above, so a single entry also shows that the
    // earlier success reported no failure.
    if (m.failures != std::vector<std::string>{"error opening file"}) return "messages: " + Describe(m.failures);
    // Reserving space ignores the size limit, which the writes would hit
    // halfway through the old text: it is checked first.
    m.failures.clear();
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "SKIP: setrlimit failed";
    if (WriteS2pFile(folder + "/in-ro.s2p", Sweep(200).Data(), "I'm lazy", m.Sink())) {
      return "writing past the size limit reported success";
    }
    if (m.failures != std::vector<std::string>{"error writing file: File too large"}) {
      return "messages under the size limit: " + Describe(m.failures);
    }
    return "";
  });
  QUORLIN_REPORT_SKIP(result);
  EXPECT_EQ(result, "");
  // The text written through the bind mount lands in the backing file. Finding the 4-point sweep
  // here also shows that the refused 200-point write changed nothing.
  EXPECT_EQ(ReadWholeFile(dir / "backing.s2p"), FormatS2p(Sweep(4).Data(), "I'm lazy"));
}

// Refused as the shell's ">" refuses it, although renaming over it would work.
TEST(S2pWriter, WriteProtectedFileIsRefused) {
  ScratchDir dir;
  const std::string path = dir / "protected.s2p";
  WriteWholeFileForTest(path, "old contents\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string result = RunInChild([&]() -> std::string {
    // Root may write anything, as with ">": the refusal is for its user.
    if (geteuid() == 0) {
      // The new user owns the file and may create files in the folder, so the read-only mode is
      // the one thing left to refuse the write. The order matters: ownership and groups need
      // root's rights, and the user ID goes last because those rights go with it. A child is used
      // as there is no way back.
      if (chown(path.c_str(), 65534, 65534) != 0 || chmod(dir.path().c_str(), 0777) != 0 ||
          setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
        return std::string("SKIP: cannot become another user: ") + std::strerror(errno);
    }
    Messages m;
    if (WriteS2pFile(path, Sweep(3).Data(), "I'm lazy", m.Sink())) return "reported success";
    if (m.failures != std::vector<std::string>{"error writing file: Permission denied"}) {
      return "messages: " + Describe(m.failures);
    }
    return CheckOldFileSurvived(dir.path(), path, "old contents\r\n", 0444);
  });
  QUORLIN_REPORT_SKIP(result);
  EXPECT_EQ(result, "");
}

// Faults not covered above: a read-only folder through and through, a full
// disk under a file that must be written in place, and links that lead
// nowhere writable. The old file keeps its text and its time in every case.
TEST(S2pWriter, FaultsLeaveTheOldFileAsItWas) {
  ScratchDir dir;
  const std::string result = RunInChild([&]() -> std::string {
    if (std::string entered = EnterMountNamespace(); !entered.empty()) return entered;
    if (std::string mounted = MountTmpfs(dir.path(), "16k"); !mounted.empty()) return mounted;
    const std::string old = "old contents\r\n";
    // The second entry is the modification time. It lies in the past, so a write would replace it
    // with the present and show up even if the text ended up the same.
    const timespec times[2] = {{978307200, 0}, {978307200, 5000}};
    auto prepare = [&](const std::string& path) {
      // The times are set last, because writing the file would move them on again.
      WriteWholeFileForTest(path, old);
      chmod(path.c_str(), 0644);
      utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    auto untouched = [&](const std::string& path) -> std::string {
      struct stat st {};
      if (ReadWholeFile(path) != old) return path + ": the old text is lost";
      if (stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec != times[1].tv_sec ||
          st.st_mtim.tv_nsec != times[1].tv_nsec) {
        return path + ": the old file was written to";
      }
      return "";
    };
    std::filesystem::create_directory(dir / "ro");
    std::filesystem::create_directory(dir / "inplace");
    std::filesystem::create_directory(dir / "folder");
    prepare(dir / "ro/kept.s2p");
    prepare(dir / "inplace/kept.s2p");
    prepare(dir / "backing.s2p");
    // One link leads to a folder and the other to itself, which the system gives up on with ELOOP.
    symlink("folder", (dir / "to-folder.s2p").c_str());
    symlink("loop.s2p", (dir / "loop.s2p").c_str());
    // ro: read-only as a whole. inplace: read-only, but its file is writable
    // through a bind mount of its own, so it can only be written in place.
    const std::string ro = dir / "ro", inplace = dir / "inplace";
    // Linux ignores the read-only flag on the call that creates a bind mount, so a second call
    // remounts it read-only. The files inside were prepared beforehand, as this folder takes no
    // more writes afterwards.
    if (mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return std::string("SKIP: cannot set up the bind mounts: ") + std::strerror(errno);
    }
    // From here on inplace/kept.s2p shows backing.s2p, so the backing file is the one checked for
    // survival.
    if (std::string bound = BindReadOnlyFolderWithWritableFile(inplace, inplace + "/kept.s2p", dir / "backing.s2p");
        !bound.empty())
      return bound;
    const struct {
      std::string path;
      std::string message;
      std::string kept;  // the file that must survive
    } cases[] = {
        {ro + "/kept.s2p", "error opening file", ro + "/kept.s2p"},
        {ro + "/new.s2p", "error opening file", ro + "/kept.s2p"},
        // 1601 points do not fit the 16 KiB left: found before the old text is cut.
        {inplace + "/kept.s2p", "error writing file: No space left on device", dir / "backing.s2p"},
        {dir / "to-folder.s2p", "error opening file", ""},
        {dir / "loop.s2p", "error opening file", ""},
    };
    for (const auto& c : cases) {
      Messages m;
      if (WriteS2pFile(c.path, Sweep(1601).Data(), "I'm lazy", m.Sink())) return c.path + ": success";
      if (m.failures != std::vector<std::string>{c.message}) return c.path + ": messages " + Describe(m.failures);
      // The two link cases have no old file to compare; the folder and its link are looked at
      // after the loop.
      if (!c.kept.empty()) {
        if (std::string kept = untouched(c.kept); !kept.empty()) return kept;
      }
    }
    // A writer that followed the link and made a file inside the folder, or renamed over the link,
    // would be caught by these two checks.
    if (!std::filesystem::is_empty(dir / "folder")) return "a file appeared in the linked folder";
    if (!std::filesystem::is_symlink(dir / "to-folder.s2p")) return "the link was replaced";
    return "";
  });
  QUORLIN_REPORT_SKIP(result);
  EXPECT_EQ(result, "");
}

}  // namespace
}  // namespace quorlin::test
