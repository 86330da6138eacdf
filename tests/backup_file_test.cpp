// The backup file: written and read back unchanged, every damaged or foreign
// file refused with what is wrong and where, and a failed write leaving no file.

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "backup/backup_description.h"
#include "backup/backup_layout.h"
#include "backup/backup_reader.h"
#include "backup/backup_writer.h"
#include "backup/crc32.h"
#include "support/isolated_child.h"
#include "support/scratch_dir.h"

namespace quorlin::test {
namespace {

// The second comma-separated field, SIM-2P, is the model that ModelOf must return, and several
// damage rows find and replace it by its text.
constexpr const char* kIdentification = "QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1";
// Month, day, year, hour, minute, second, then the offset from UTC in minutes: the header test
// expects 2008-07-02T03:38:55+02:00, so 120 is +02:00.
constexpr Timestamp kJuly2008{7, 2, 2008, 3, 38, 55, 120};
// The end line: "end", a blank, eight hex digits, '\n'.
constexpr std::size_t kEndLine = 13;

// Shifting the bit pattern instead of copying memory puts the least significant byte first on any
// host: 0.25f, 0x3e800000, is appended as 00 00 80 3e.
void AppendFloat(std::string& out, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
}

// Array n's values: a different, exactly representable pair at every point.
std::string ArrayData(std::size_t n, int points) {
  std::string data;
  for (int i = 0; i < points; ++i) {
    // Sixteenths and quarters are exact in a float, so tests may compare with ==. Array 4 at point
    // 1 gives 4 * 0.0625 + 0.25 = 0.5.
    AppendFloat(data, static_cast<float>(n) * 0.0625f + static_cast<float>(i) * 0.25f);
    // At point 0 this is negative zero, whose sign bit is set in the bytes although it compares
    // equal to 0.
    AppendFloat(data, -static_cast<float>(i) * 0.5f);
  }
  return data;
}

// A learn string with every kind of byte a binary block holds.
std::string LearnData(std::size_t size) {
  std::string data;
  // 37 is odd, so 256 bytes in a row take every value once, zero and newline among them. The
  // default 40 bytes are all different and begin 11, 48, 85.
  for (std::size_t i = 0; i < size; ++i) data += static_cast<char>((i * 37 + 11) & 0xFF);
  return data;
}

// As the analyzer sends it: the learn string's count most significant byte
// first, the arrays' least significant first.
Backup MakeBackup(CalibrationType type, int points, std::size_t learnBytes = 40,
                  CountOrder arrayOrder = CountOrder::kLeastSignificantFirst) {
  // The version is left at its default, which the header test sees written as 1.
  Backup b;
  b.identification = kIdentification;
  b.time = kJuly2008;
  // The stop frequency does not fit a signed 32-bit integer, so a narrowed field would show up in
  // the round trip.
  b.stimulus = {300000, 3000000000, points};
  // The block is stored with its four-byte head, \"#A\" and a two-byte count, so 40 bytes of data
  // become a learnString of 44.
  b.learnString = FrameBlock(LearnData(learnBytes), CountOrder::kMostSignificantFirst);
  b.calibration = type;
  // Arrays are numbered from 1 as in the file, the vector from 0: errorTerms[3] holds array 4. A
  // type without arrays leaves the vector empty.
  for (int n = 1; n <= InfoOf(type).arrays; ++n)
    b.errorTerms.push_back(FrameBlock(ArrayData(static_cast<std::size_t>(n), points), arrayOrder));
  return b;
}

// The file made from this has a 588-byte header, its 16-byte checksum line, a 44-byte learn
// string, twelve 28-byte arrays and the 13-byte end line: 997 bytes. Sizes such as 826, 996 and
// 997 in the damage rows come from here, so changing the fixture changes them too.
Backup FullTwoPort() { return MakeBackup(CalibrationType::kFullTwoPort, 3); }

// A failure comes back as text in place of the bytes, so a comparison in the calling test fails
// and prints the cause instead of reading a Result that holds no value.
std::string Bytes(const Backup& backup) {
  Result<std::string> bytes = FormatBackup(backup);
  return bytes ? *bytes : "FormatBackup failed: " + bytes.failure().cause;
}

// The digits are the usual check input for CRC-32. The run of zero bytes shows that zeros count: a
// checksum whose register started at 0 would stay 0 for them.
TEST(Crc32, MatchesTheCommonCheckValues) {
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("123456789"), 0xcbf43926u);
  EXPECT_EQ(Crc32(std::string(32, '\0')), 0x190a55adu);
}

// The layout other programs read (README, "Backups"), byte for byte.
TEST(BackupFile, HeaderLinesAsDocumented) {
  const std::string bytes = Bytes(MakeBackup(CalibrationType::kS11OnePort, 3));
  // The header runs through the newline of the last block line. Its own checksum line is left out,
  // since that checksum covers just what stands before it.
  const std::string header = bytes.substr(0, bytes.find("\nheader ") + 1);
  EXPECT_EQ(header,
            "quorlin-backup 1\n"
            "identification QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\n"
            "time 2008-07-02T03:38:55+02:00\n"
            "start-hz 300000\n"
            "stop-hz 3000000000\n"
            "points 3\n"
            "calibration CALIS111 3\n"
            "block learn-string 44 " +
                ChecksumText(Crc32(FrameBlock(LearnData(40), CountOrder::kMostSignificantFirst))) +
                "\n"
                "block error-term-01 28 " +
                ChecksumText(Crc32(FrameBlock(ArrayData(1, 3), CountOrder::kLeastSignificantFirst))) +
                "\n"
                "block error-term-02 28 " +
                ChecksumText(Crc32(FrameBlock(ArrayData(2, 3), CountOrder::kLeastSignificantFirst))) +
                "\n"
                "block error-term-03 28 " +
                ChecksumText(Crc32(FrameBlock(ArrayData(3, 3), CountOrder::kLeastSignificantFirst))) + "\n");
  // 16 is the length of the checksum line: \"header \" is 7 characters, then 8 hex digits and the
  // newline.
  const std::size_t blocks = header.size() + 16;
  EXPECT_EQ(bytes.substr(header.size(), 16), "header " + ChecksumText(Crc32(header)) + "\n");
  // The learn string's count is 40, 0x0028, most significant byte first. The explicit length 4 is
  // needed because the literal holds a zero byte, at which a plain C string would end.
  EXPECT_EQ(bytes.substr(blocks, 4), std::string("#A\0\x28", 4));
  // Three points of 8 bytes are 24, 0x0018, here least significant byte first, so the two count
  // orders stand side by side in one file.
  EXPECT_EQ(bytes.substr(blocks + 44, 4), std::string("#A\x18\0", 4));
  // The end checksum covers everything before the end line, the header's checksum line included.
  EXPECT_EQ(bytes.substr(bytes.size() - kEndLine),
            "end " + ChecksumText(Crc32(bytes.substr(0, bytes.size() - kEndLine))) + "\n");
  // The blocks follow one another without separators or padding, so the size is a plain sum.
  EXPECT_EQ(bytes.size(), blocks + 44 + 3 * 28 + kEndLine);
}

TEST(BackupFile, RoundTripKeepsEveryValueAndEveryBlockByte) {
  struct Case {
    const char* name;
    Backup backup;
  };
  Backup negativeOffset = FullTwoPort();
  // An offset of -570 minutes is -09:30, which needs both a sign and a part of an hour, and second
  // 60 must not be refused or rolled over into the next day.
  negativeOffset.time = {12, 31, 1999, 23, 59, 60, -570};
  // The cases go to the edges of the format. 65535 is the largest count two bytes hold. 257 points
  // take 2056 bytes, 0x0808, so the count does not tell which byte order it was written in.
  const Case cases[] = {
      {"full two-port", FullTwoPort()},
      {"state alone", MakeBackup(CalibrationType::kNone, 201)},
      {"one-port, counts most significant byte first",
       MakeBackup(CalibrationType::kS22OnePort, 11, 40, CountOrder::kMostSignificantFirst)},
      {"largest: 65535-byte learn string, twelve 1601-point arrays",
       MakeBackup(CalibrationType::kTrlTwoPort, 1601, 0xFFFF)},
      {"a count that reads the same either way", MakeBackup(CalibrationType::kResponse, 257)},
      {"negative offset, leap second", negativeOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Bytes(c.backup);
    const Result<Backup> read = ParseBackup(bytes, "b.qbk");
    // ASSERT leaves the whole test, not just this case, because the lines below need a value to
    // read.
    ASSERT_TRUE(read.ok()) << read.failure().cause;
    EXPECT_EQ(*read, c.backup);
    EXPECT_EQ(read->learnString, c.backup.learnString);
    EXPECT_EQ(read->errorTerms, c.backup.errorTerms);
    // Formatting what was read must give the same file again, so neither the time's text nor a
    // block's count order may be normalized on the way.
    EXPECT_EQ(Bytes(*read), bytes);
  }
}

// Written by fuzz/make_seeds.py from the README's layout alone.
TEST(BackupFile, ReadsFilesAnotherProgramWrote) {
  // The path is taken from the source folder set at build time, so the test does not depend on the
  // folder it is run from.
  const std::string seeds = std::string(QUORLIN_SOURCE_DIR) + "/fuzz/corpus/backup_reader_fuzz/";
  for (const char* name : {"state_alone", "s11_one_port", "full_two_port"}) {
    SCOPED_TRACE(name);
    const Result<Backup> read = ReadBackupFile(seeds + name);
    ASSERT_TRUE(read.ok()) << read.failure().cause;
    EXPECT_EQ(ModelOf(read->identification), "SIM-2P");
    // Equal bytes here mean that this writer and the other program agree on the layout, and not
    // merely that the reader accepts both.
    EXPECT_EQ(Bytes(*read), ReadWholeFile(seeds + name));
  }
  // A newer version must be refused by its number, so that the user is not told that the file is
  // damaged.
  const Result<Backup> newer = ReadBackupFile(seeds + "newer_version");
  ASSERT_FALSE(newer.ok());
  EXPECT_EQ(newer.failure().cause, "line 1: version 2 is newer than this program reads (version 1)");
}

TEST(BackupFile, ErrorTermValuesAreTheFloatPairs) {
  const Backup backup = FullTwoPort();
  // Index 3 is array 4, so the real parts start at 4 * 0.0625 = 0.25 and rise by 0.25, while the
  // imaginary parts fall by 0.5. The first imaginary part is stored as negative zero and still
  // equals the 0 expected.
  const std::vector<Complex> values = ErrorTermValues(backup.errorTerms[3]);
  EXPECT_EQ(values, (std::vector<Complex>{{0.25, 0}, {0.5, -0.5}, {0.75, -1}}));
  EXPECT_EQ(ModelOf(backup.identification), "SIM-2P");
}

// Blanks around the field are dropped, a field after it is not required, and a missing or empty
// one gives an empty string, not an error.
TEST(BackupFile, ModelIsTheSecondField) {
  const std::pair<const char*, const char*> cases[] = {
      {"HEWLETT PACKARD,8753D,0,6.14", "8753D"},
      {"MAKER, 8720C ,1", "8720C"},
      {"MAKER,8510", "8510"},
      {"MAKER", ""},
      {"MAKER,,1", ""},
      {"", ""},
  };
  for (const auto& [identification, model] : cases) EXPECT_EQ(ModelOf(identification), model) << identification;
}

// Offsets in the full two-port fixture's file, for the messages.
std::map<std::string, std::size_t> Places(const std::string& bytes, const Backup& backup) {
  // The names keep their braces, so that filling in {B1} cannot touch the start of {B10}. For the
  // fixture {B0} is 604, {L0} 647, {B1} 648, {E} 984 and {S} 997.
  std::map<std::string, std::size_t> places;
  // The first \"\\nheader \" is the real one, because the search meets the header before any
  // block's bytes. The 1 steps over the newline and the 16 over the checksum line.
  std::size_t at = bytes.find("\nheader ") + 1 + 16;
  places["{H}"] = at;
  // Number 0 is the learn string, and n from 1 on matches the number in error-term-NN, hence the n
  // - 1 for the vector.
  for (std::size_t n = 0; n <= backup.errorTerms.size(); ++n) {
    const std::size_t size = (n == 0 ? backup.learnString : backup.errorTerms[n - 1]).size();
    places["{B" + std::to_string(n) + "}"] = at;
    // The last byte of the block itself, as the truncation messages name it, not the one after it.
    places["{L" + std::to_string(n) + "}"] = at + size - 1;
    at += size;
  }
  places["{E}"] = at;
  places["{S}"] = bytes.size();
  return places;
}

// pattern with its places filled in; "%x" stands for any checksum.
bool Matches(std::string pattern, const std::map<std::string, std::size_t>& places, const std::string& text) {
  // Each name is replaced until none is left. That ends because the digits put in never contain a
  // name.
  for (const auto& [name, value] : places)
    for (std::size_t at = pattern.find(name); at != std::string::npos; at = pattern.find(name))
      pattern.replace(at, name.size(), std::to_string(value));
  std::size_t t = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    // A checksum is checked for its form alone: eight hex digits, whatever their value, so the
    // rows need not carry values that change with the fixture.
    if (pattern.compare(p, 2, "%x") == 0) {
      // The length is tested first, so that the iterators never pass the end of a text that stops
      // short.
      if (text.size() < t + 8 ||
          !std::all_of(text.begin() + static_cast<long>(t), text.begin() + static_cast<long>(t) + 8,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
      t += 8;
      // Steps over the x; the loop's own increment has already accounted for the percent sign.
      ++p;
    } else if (t >= text.size() || text[t++] != pattern[p]) {
      return false;
    }
  }
  // Text left over after the pattern is a mismatch too, so a message with something extra at its
  // end does not pass.
  return t == text.size();
}

// Changes the first occurrence alone. If from is not there, the result is a text that is no
// backup, so a row whose pattern went stale fails instead of testing an undamaged file.
std::string Replaced(std::string bytes, const std::string& from, const std::string& to) {
  const std::size_t at = bytes.find(from);
  return at == std::string::npos ? "no " + from : bytes.replace(at, from.size(), to);
}

// The mask picks the bits to turn over. 0x20 changes the case of an ASCII letter, \"end\" to
// \"End\", which keeps the text printable in the message. The offset must lie inside bytes.
std::string Flipped(std::string bytes, std::size_t at, unsigned char mask = 0x01) {
  bytes[at] = static_cast<char>(bytes[at] ^ mask);
  return bytes;
}

// Another hex digit in place of the one at at, so the text stays a checksum.
std::string OtherDigit(std::string bytes, std::size_t at) {
  // Either branch gives a digit that differs from the old one, so the damage is certain: 7 becomes
  // 0, and 0 becomes 1.
  bytes[at] = bytes[at] == '0' ? '1' : '0';
  return bytes;
}

// The header's and the end line's checksums made to fit again, as an editor
// that knows the layout would leave a file it changed.
std::string Resealed(std::string bytes) {
  // The header comes first because the end checksum also covers the header's checksum line. In the
  // other order the end line would be out of date as soon as the header's was replaced.
  const std::size_t header = bytes.find("\nheader ") + 1;
  bytes.replace(header, 16, "header " + ChecksumText(Crc32(bytes.substr(0, header))) + "\n");
  // Still right after the replacement above, which puts 16 characters in place of 16. The file
  // must end with a complete end line.
  const std::size_t end = bytes.size() - kEndLine;
  bytes.replace(end, kEndLine, "end " + ChecksumText(Crc32(bytes.substr(0, end))) + "\n");
  return bytes;
}

// With both checksums fitting again, the reader gets past them and the row reaches the check of
// the changed value itself. Replaced alone would mostly end in \"the header is damaged\".
std::string Edited(const std::string& from, const std::string& to) {
  return Resealed(Replaced(Bytes(FullTwoPort()), from, to));
}

// Makes a file whose checksums fit although its contents do not belong together. LayOutBackup
// returns bytes directly, where FormatBackup returns a Result that may be a failure. The change is
// made before the layout, so block lengths and checksums follow from it.
std::string LaidOut(const std::function<void(Backup&)>& change) {
  Backup backup = FullTwoPort();
  change(backup);
  return LayOutBackup(backup);
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The cause is a pattern for Matches, with places such as {B7} and %x for checksums.
struct DamageRow {
  const char* name;
  std::function<std::string(const std::string&)> damage;  // of the full two-port file
  const char* cause;                                      // after "not a usable backup: b.qbk"
};

// GoogleTest finds this by argument type and prints a failing row by its name instead of its raw
// bytes.
void PrintTo(const DamageRow& row, std::ostream* os) { *os << row.name; }

// The float 0x7fc00000, a quiet NaN, least significant byte first. The length is given because the
// first byte is zero.
const std::string kNan(std::string("\x00\x00\xc0\x7f", 4));

// The causes also fix the order of the reader's checks. A changed points value with the old
// checksum is reported as header damage, but a wrong key, 13 arrays or a 999999999-byte block is
// refused by its own message under a checksum that no longer fits, so lines and limits are judged
// before the header's checksum.
std::vector<DamageRow> DamageRows() {
  return {
      {"Empty", [](const std::string&) { return std::string(); }, "the file is empty"},
      {"Touchstone", [](const std::string&) { return std::string("! a touchstone file\n# GHz S MA R 50\n"); },
       "not a Quorlin backup: it does not start with \"quorlin-backup\""},
      {"MagicFlipped", [](const std::string& b) { return Flipped(b, 0, 0x20); },
       "not a Quorlin backup: it does not start with \"quorlin-backup\""},
      {"NewerVersion", [](const std::string&) { return LaidOut([](Backup& b) { b.version = 2; }); },
       "line 1: version 2 is newer than this program reads (version 1)"},
      {"VersionFlipped", [](const std::string& b) { return Replaced(b, "backup 1", "backup x"); },
       "line 1: \"x\" is not a version number"},
      {"KeyFlipped", [](const std::string& b) { return Replaced(b, "start-hz", "start-hZ"); },
       "line 4: expected \"start-hz\", found \"start-hZ 300000\""},
      {"IdentificationFlipped", [](const std::string& b) { return Replaced(b, "SIM-2P", "SIM-3P"); },
       "line 21: the header's checksum is %x, this line says %x: the header is damaged"},
      {"PointsFlipped", [](const std::string& b) { return Replaced(b, "points 3", "points 2"); },
       "line 21: the header's checksum is %x, this line says %x: the header is damaged"},
      {"BlockLengthFlipped", [](const std::string& b) { return Replaced(b, "learn-string 44", "learn-string 45"); },
       "line 21: the header's checksum is %x, this line says %x: the header is damaged"},
      {"BlockChecksumFlipped", [](const std::string& b) { return OtherDigit(b, b.find("error-term-05 28 ") + 17); },
       "line 21: the header's checksum is %x, this line says %x: the header is damaged"},
      {"HeaderChecksumFlipped", [](const std::string& b) { return OtherDigit(b, b.find("\nheader ") + 9); },
       "line 21: the header's checksum is %x, this line says %x: the header is damaged"},
      {"LearnStringFlipped", [](const std::string& b) { return Flipped(b, b.find("\nheader ") + 16 + 20, 0x40); },
       "byte {B0}: learn-string is damaged: its checksum is %x, line 8 says %x"},
      {"ErrorTermFlipped",
       [](const std::string& b) { return Flipped(b, b.find("\nheader ") + 16 + 44 + 6 * 28 + 9, 0x80); },
       "byte {B7}: error-term-07 is damaged: its checksum is %x, line 15 says %x"},
      {"EndChecksumFlipped", [](const std::string& b) { return OtherDigit(b, b.size() - 2); },
       "byte {E}: the file's checksum is %x, the end line says %x: the end line is damaged"},
      {"EndWordFlipped", [](const std::string& b) { return Flipped(b, b.size() - kEndLine, 0x20); },
       "byte {E}: expected the end line (\"end\" and a checksum), found \"End %x\\n\""},
      {"CutInTheMagicWord", [](const std::string& b) { return b.substr(0, 9); },
       "line 1: truncated: the file ends inside the header"},
      {"CutInTheHeader", [](const std::string& b) { return b.substr(0, b.find("stop-hz") + 3); },
       "line 5: truncated: the file ends inside the header"},
      {"CutBeforeTheBlocks", [](const std::string& b) { return b.substr(0, b.find("\nheader ") + 17); },
       "truncated: learn-string takes bytes {B0} to {L0}, but the file has {B0} bytes"},
      {"CutInAnArray", [](const std::string& b) { return b.substr(0, b.find("\nheader ") + 17 + 44 + 6 * 28 + 10); },
       "truncated: error-term-07 takes bytes {B7} to {L7}, but the file has 826 bytes"},
      {"CutInTheEndLine", [](const std::string& b) { return b.substr(0, b.size() - 1); },
       "truncated: the end line from byte {E} is missing or cut, the file has 996 bytes"},
      {"TrailingByte", [](const std::string& b) { return b + "\n"; }, "byte {S}: 1 byte follows the end line"},
      {"TwoBackupsInOne", [](const std::string& b) { return b + b; }, "byte {S}: 997 bytes follow the end line"},
      {"ArrayMissing", [](const std::string&) { return LaidOut([](Backup& b) { b.errorTerms.pop_back(); }); },
       "line 7: CALIFUL2 (full two-port) has 12 error-term arrays, not 11"},
      {"ArraysWithoutCalibration",
       [](const std::string&) {
         // Both changes are needed: the type alone would leave twelve arrays, and one array alone
         // would be a wrong number for a full two-port.
         return LaidOut([](Backup& b) {
           b.calibration = CalibrationType::kNone;
           b.errorTerms.resize(1);
         });
       },
       "line 7: no calibration, but 1 error-term array"},
      {"ArrayLongerThanTheStimulus",
       [](const std::string&) {
         // The block is sound in itself, its count matching its 32 bytes, so the one thing left to
         // refuse is that 4 points disagree with the stimulus of 3.
         return LaidOut(
             [](Backup& b) { b.errorTerms[3] = FrameBlock(ArrayData(4, 4), CountOrder::kLeastSignificantFirst); });
       },
       "byte {B4}: error-term-04: 32 bytes of values, not the 24 of 3 points"},
      {"StimulusLongerThanTheArrays", [](const std::string&) { return Edited("points 3", "points 4"); },
       "byte {B1}: error-term-01: 24 bytes of values, not the 32 of 4 points"},
      {"BlockCountWrong", [](const std::string&) { return LaidOut([](Backup& b) { b.learnString[3] = 0x29; }); },
       "byte {B0}: learn-string: its header counts 0x0029, not its 40 bytes in either byte order"},
      {"NotAnArray", [](const std::string&) { return LaidOut([](Backup& b) { b.errorTerms[9][0] = '%'; }); },
       "byte {B10}: error-term-10: not a \"#A\" block"},
      {"NotANumber",
       [](const std::string&) { return LaidOut([](Backup& b) { b.errorTerms[1].replace(4 + 8 + 4, 4, kNan); }); },
       "byte {B2}: error-term-02: point 2 is not a finite number"},
      {"UnknownType", [](const std::string&) { return Edited("CALIFUL2", "CALIFUL3"); },
       "line 7: unknown calibration type \"CALIFUL3\""},
      {"ImpossibleDate", [](const std::string&) { return Edited("2008-07-02", "2008-02-30"); },
       "line 3: \"2008-02-30T03:38:55+02:00\" is not a date and time in ISO 8601 with its offset"},
      {"LeadingZero", [](const std::string&) { return Edited("points 3", "points 03"); },
       "line 6: \"03\" is not a whole number"},
      {"FrequencyInGigahertz", [](const std::string&) { return Edited("stop-hz 3000000000", "stop-hz 3e9"); },
       "line 5: \"3e9\" is not a whole number of hertz"},
      {"StartAboveStop", [](const std::string&) { return Edited("start-hz 300000", "start-hz 4000000000"); },
       "line 5: stop 3000000000 Hz is below start 4000000000 Hz"},
      {"TooManyPoints", [](const std::string&) { return Edited("points 3", "points 99999999999"); },
       "line 6: points 99999999999 is not 1 to 1601"},
      {"NoModel", [](const std::string&) { return Edited(kIdentification, "QUORLIN"); },
       "line 2: the identification names no model (its second comma-separated field): \"QUORLIN\""},
      {"ControlInIdentification", [](const std::string&) { return Edited("SIM-2P", "SIM\x1b[2J"); },
       "line 2: the identification holds byte 0x1b at 25, which is not printable ASCII"},
      {"TooManyArrays", [](const std::string& b) { return Replaced(b, "CALIFUL2 12", "CALIFUL2 13"); },
       "line 7: 13 error-term arrays, more than the 12 of any calibration"},
      {"HugeBlock", [](const std::string& b) { return Replaced(b, "learn-string 44", "learn-string 999999999"); },
       "line 8: learn-string: 999999999 bytes, more than such a block holds (65539)"},
      {"HugeLine",
       [](const std::string&) { return LaidOut([](Backup& b) { b.identification = "A,B" + std::string(600, 'C'); }); },
       "line 2: longer than 512 bytes"},
      {"HugeFile", [](const std::string& b) { return b + std::string(1u << 20, 'x'); },
       "larger than 1048576 bytes, which no backup is"},
  };
}

class DamagedBackupTest : public ::testing::TestWithParam<DamageRow> {};

TEST_P(DamagedBackupTest, IsRefusedWithWhatAndWhere) {
  const Backup backup = FullTwoPort();
  // The places are taken from the undamaged file. A row that names a block's offset must therefore
  // leave everything before that block at its old length, as \"points 4\" for \"points 3\" does.
  const std::string bytes = Bytes(backup);
  const Result<Backup> read = ParseBackup(GetParam().damage(bytes), "b.qbk");
  ASSERT_FALSE(read.ok());
  // The text is the same for every row and names the file as the caller gave it; what is wrong and
  // where stands in the cause.
  EXPECT_EQ(read.failure().text, "not a usable backup: b.qbk");
  EXPECT_TRUE(Matches(GetParam().cause, Places(bytes, backup), read.failure().cause)) << read.failure().cause;
}

// Tests are named after their rows instead of by index, so adding a row does not rename the
// others.
INSTANTIATE_TEST_SUITE_P(Rows, DamagedBackupTest, ::testing::ValuesIn(DamageRows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackupFile, WrittenFileReadsBack) {
  const ScratchDir dir;
  const Backup backup = FullTwoPort();
  const std::string path = dir / "state.qbk";
  // Something is there already, so the write has to replace a file, and nothing of the old
  // contents may remain.
  WriteWholeFileForTest(path, "old");
  const Result<void> written = WriteBackupFile(path, backup);
  ASSERT_TRUE(written.ok()) << written.failure().cause;
  EXPECT_EQ(ReadWholeFile(path), Bytes(backup));
  const Result<Backup> read = ReadBackupFile(path);
  ASSERT_TRUE(read.ok()) << read.failure().cause;
  EXPECT_EQ(*read, backup);
  // The folder holds the backup and nothing else, so a temporary file left by a successful write
  // would show up here.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"state.qbk"});
}

TEST(BackupFile, ReadingRefusesWhatIsNoFile) {
  const ScratchDir dir;
  const std::string missing = dir / "missing.qbk";
  const Result<Backup> none = ReadBackupFile(missing);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.failure(), (Failure{"error opening file: " + missing, "No such file or directory"}));
  // Linux lets a folder be opened for reading and fails at the first read, hence \"error reading\"
  // here and \"error opening\" for the missing file.
  const Result<Backup> folder = ReadBackupFile(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.failure(), (Failure{"error reading file: " + dir.path(), "Is a directory"}));
  // A device that never ends is read no further than the limit.
  const Result<Backup> endless = ReadBackupFile("/dev/zero");
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.failure(),
            (Failure{"not a usable backup: /dev/zero", "larger than 1048576 bytes, which no backup is"}));
}

// An empty change leaves the fixture as it is, but limit is called without a test, so each row
// must set it. The text must contain DIR, because the test replaces it without checking that it
// was found.
struct WriteFaultRow {
  const char* name;
  bool oldFile;                        // "old" in the file before
  std::function<std::string()> limit;  // in the child, before writing: "" or "SKIP: why"
  std::string file;                    // under the scratch folder
  std::function<void(Backup&)> change;
  const char* text;  // "DIR" is the scratch folder
  const char* cause;
};

void PrintTo(const WriteFaultRow& row, std::ostream* os) { *os << row.name; }

// Stands in where a row sets no limit, since calling an empty std::function would throw.
std::string NoLimit() { return ""; }

std::string SizeLimit() {
  // By default this signal ends the process. Ignored, it lets the write past the limit fail with
  // \"File too large\", which is the error the row expects.
  signal(SIGXFSZ, SIG_IGN);
  // 256 bytes are less than the 997 of the backup, so the write fails partway. The hard limit is
  // lowered too, and an ordinary process cannot raise it again, so this must run in the child.
  const rlimit limit{256, 256};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : "SKIP: setrlimit failed";
}

class BackupWriteFaultTest : public ::testing::TestWithParam<WriteFaultRow> {};

// Nothing is left but the old file as it was: no new, partial or temporary file.
TEST_P(BackupWriteFaultTest, LeavesNoFile) {
  const WriteFaultRow& row = GetParam();
  const ScratchDir dir;
  // The child reports through the returned text: empty for success, otherwise what went wrong or
  // why the test is skipped.
  const std::string result = RunInChild([&]() -> std::string {
    const std::string path = dir / row.file;
    // The old file is written before the limit is set, so the limit applies to the backup's write
    // and not to the preparation.
    if (row.oldFile) WriteWholeFileForTest(path, "old");
    if (std::string limited = row.limit(); !limited.empty()) return limited;
    Backup backup = FullTwoPort();
    if (row.change) row.change(backup);
    const Result<void> written = WriteBackupFile(path, backup);
    if (written.ok()) return "reported success";
    std::string text = row.text;
    // The scratch folder's path is known only at run time, so the row's DIR is filled in here.
    text.replace(text.find("DIR"), 3, dir.path());
    if (written.failure() != Failure{text, row.cause})
      return "failure: " + written.failure().text + " / " + written.failure().cause;
    const std::vector<std::string> left = Entries(dir.path());
    // For the row with the missing folder the list must be empty, so creating that folder on the
    // way would fail as well.
    if (left != (row.oldFile ? std::vector<std::string>{row.file} : std::vector<std::string>{}))
      return "left behind: " + Describe(left);
    if (row.oldFile && ReadWholeFile(path) != "old") return "the old file changed";
    return "";
  });
  // This comes before the comparison because a \"SKIP: \" result is not empty and would otherwise
  // count as a failure.
  QUORLIN_REPORT_SKIP(result);
  EXPECT_EQ(result, "");
}

// The first two rows are refused for what the Backup holds, with the reader's wording but without
// its line or byte, as no file is involved yet: 201 points need 201 * 8 = 1608 bytes. The other
// three fail in the file system, and their cause is the system's own error text.
INSTANTIATE_TEST_SUITE_P(
    Rows, BackupWriteFaultTest,
    ::testing::Values(WriteFaultRow{"IncompleteBackupOverAnOldFile", true, NoLimit, "state.qbk",
                                    [](Backup& b) { b.errorTerms.pop_back(); }, "backup not written: DIR/state.qbk",
                                    "CALIFUL2 (full two-port) has 12 error-term arrays, not 11"},
                      WriteFaultRow{"ArrayOfAnotherStimulus", false, NoLimit, "state.qbk",
                                    [](Backup& b) { b.stimulus.points = 201; }, "backup not written: DIR/state.qbk",
                                    "error-term-01: 24 bytes of values, not the 1608 of 201 points"},
                      WriteFaultRow{"SizeLimitNewFile",
                                    false,
                                    SizeLimit,
                                    "state.qbk",
                                    {},
                                    "error writing file: DIR/state.qbk",
                                    "File too large"},
                      WriteFaultRow{"SizeLimitOverAnOldFile",
                                    true,
                                    SizeLimit,
                                    "state.qbk",
                                    {},
                                    "error writing file: DIR/state.qbk",
                                    "File too large"},
                      WriteFaultRow{"MissingFolder",
                                    false,
                                    NoLimit,
                                    "missing/state.qbk",
                                    {},
                                    "error opening file: DIR/missing/state.qbk",
                                    "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupDescription, NamesEverythingStateInfoShows) {
  Backup backup = MakeBackup(CalibrationType::kS11OnePort, 3);
  // Magnitudes run from the smallest to the largest of an array's points. Array 1 starts at
  // (0.0625, 0) and ends at (0.5625, -1), whose magnitude is 1.147347. The learn string is given
  // as 40 bytes, without the four of its head.
  EXPECT_EQ(DescribeBackup(backup), (std::vector<std::string>{
                                        "analyzer: QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1",
                                        "model: SIM-2P",
                                        "date: 2008-07-02T03:38:55+02:00",
                                        "stimulus: 300000 Hz to 3000000000 Hz, 3 points",
                                        "calibration: S11 one-port (CALIS111), 3 error-term arrays of 3 points",
                                        "  error-term-01: magnitude 0.062500 to 1.147347",
                                        "  error-term-02: magnitude 0.125000 to 1.179248",
                                        "  error-term-03: magnitude 0.187500 to 1.213530",
                                        "learn string: 40 bytes",
                                    }));
  // Without a calibration there are no array lines at all, and the single word none takes the
  // place of the type and the count.
  backup = MakeBackup(CalibrationType::kNone, 201, 2563);
  EXPECT_EQ(DescribeBackup(backup), (std::vector<std::string>{
                                        "analyzer: QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1",
                                        "model: SIM-2P",
                                        "date: 2008-07-02T03:38:55+02:00",
                                        "stimulus: 300000 Hz to 3000000000 Hz, 201 points",
                                        "calibration: none",
                                        "learn string: 2563 bytes",
                                    }));
}

}  // namespace
}  // namespace quorlin::test
