// The safe file replace on Windows: a file is complete or as it was, the
// temporary file never stays behind, and UTF-8 names reach the wide calls.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/wide_text.h"
#include "support/scratch_dir.h"
#include "support/why.h"
#include "base/file_replace.h"

namespace quorlin::test {
namespace {

using Stage = FileWriteResult::Stage;

// The two texts differ from the first character and in length, 10 against 29, so a mixed or
// cut-off file equals neither.
constexpr char kOld[] = "old text\r\n";
constexpr char kNew[] = "! new text\r\n# GHz S MA R 50\r\n";

// Sorted because a directory iterator promises no order, while the tests compare whole lists.
// Subfolders are listed by name but not entered.
std::vector<std::string> Names(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(dir.path())))
    names.push_back(Utf8FromPath(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// Another program holding the file, as a spreadsheet showing it does.
class HeldOpen {
 public:
  // The share argument is what other opens may still do while this handle lives. OPEN_EXISTING
  // makes a missing file fail, so the file has to be written first and held() asked before
  // anything relies on it.
  HeldOpen(const std::string& path, DWORD share)
      : h_(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  // A copy would close the same handle a second time.
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool held() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// One case of ReplaceTest. A null arrange starts from an empty folder, and an empty after skips
// the text check, as with a folder or a path that has no file to read.
struct ReplaceRow {
  const char* name;
  const char* file;                                    // what is written, in the scratch folder
  std::function<void(const ScratchDir&)> arrange;      // what is there before
  Stage stage;                                          // what the replace gives
  int error;                                            // and why (0 when written)
  std::string after;                                    // the file's text afterwards ("" for none)
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in place of its raw
// bytes.
void PrintTo(const ReplaceRow& row, std::ostream* os) { *os << row.name; }

class ReplaceTest : public ::testing::TestWithParam<ReplaceRow> {};

TEST_P(ReplaceTest, TheFileIsCompleteOrAsItWasAndNothingElseIsLeft) {
  const ReplaceRow& row = GetParam();
  const ScratchDir dir;
  if (row.arrange) row.arrange(dir);
  // Listed after arrange has run, so that the files it put there count as expected.
  const std::vector<std::string> before = Names(dir);
  const std::string path = dir / row.file;
  const FileWriteResult result = ReplaceWholeFile(path, kNew);
  EXPECT_EQ(result.stage, row.stage);
  EXPECT_EQ(result.error, row.error) << ErrorText(result.error);
  if (!row.after.empty()) {
    EXPECT_EQ(ReadWholeFile(path), row.after);
  }
  std::vector<std::string> expected = before;
  // The one name that may be added is the target itself, and only when it was written and is new:
  // NewFile goes from an empty list to new.s2p, ExistingFile keeps its list, and a refused row
  // adds nothing.
  if (result && std::find(before.begin(), before.end(), row.file) == before.end()) expected.push_back(row.file);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir), expected) << "a temporary file stayed behind";
}

const ReplaceRow kReplaceRows[] = {
    {"NewFile", "new.s2p", nullptr, Stage::kWritten, 0, kNew},
    {"ExistingFile", "old.s2p", [](const ScratchDir& d) { d.Write("old.s2p", kOld); }, Stage::kWritten, 0, kNew},
    {"Utf8Name", "Meßung µ.s2p", [](const ScratchDir& d) { d.Write("Meßung µ.s2p", kOld); }, Stage::kWritten, 0,
     kNew},
    {"ReadOnlyFileIsRefused", "ro.s2p",
     [](const ScratchDir& d) {
       d.Write("ro.s2p", kOld);
       // Set after the write, since a read-only file cannot be opened for writing.
       SetFileAttributesW(WideFromUtf8(d / "ro.s2p").c_str(), FILE_ATTRIBUTE_READONLY);
     },
     Stage::kWriting, ERROR_ACCESS_DENIED, kOld},
    {"FolderIsRefused", "folder", [](const ScratchDir& d) { std::filesystem::create_directory(PathFromUtf8(d / "folder")); },
     Stage::kOpening, 336, ""},
    {"MissingFolder", "missing/new.s2p", nullptr, Stage::kOpening, ERROR_PATH_NOT_FOUND, ""},
};

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ReplaceTest, ::testing::ValuesIn(kReplaceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The fault Windows users meet most: the last file still open elsewhere.
// The replace fails, names why, keeps the old text and leaves no temporary file.
TEST(FileReplaceFaultTest, AFileHeldOpenWithoutSharingKeepsItsOldText) {
  // None of the three modes grants FILE_SHARE_DELETE, and Windows refuses to rename or delete a
  // file while an open handle withholds it. The DWORD braces give the list a single element type.
  for (const DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    SCOPED_TRACE(share);
    const ScratchDir dir;
    const std::string path = dir.Write("held.s2p", kOld);
    {
      const HeldOpen other(path, share);
      ASSERT_TRUE(other.held());
      EXPECT_FALSE(CheckWritable(path)) << "the check did not see the file held";
      const FileWriteResult result = ReplaceWholeFile(path, kNew);
      EXPECT_EQ(result.stage, Stage::kWriting);
      // The code itself is left open; it only has to be there to name a cause.
      EXPECT_NE(result.error, 0);
    }
    // Read after the block has closed the other handle: with share 0 this open would be refused
    // too.
    EXPECT_EQ(ReadWholeFile(path), kOld);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"held.s2p"});
  }
}

TEST(FileReplaceTest, ChecksSayWhyBeforeAnythingIsMeasured) {
  const ScratchDir dir;
  const std::string ro = dir.Write("ro.s2p", kOld);
  SetFileAttributesW(WideFromUtf8(ro).c_str(), FILE_ATTRIBUTE_READONLY);
  std::filesystem::create_directory(PathFromUtf8(dir / "folder"));
  // Builds the whole expected message, so the path must be spelled exactly as it was given to the
  // check.
  const auto refused = [](const std::string& path, int err) {
    return "error opening file: " + path + ": " + ErrorText(err);
  };
  EXPECT_EQ(Why(CheckWritable(dir / "new.s2p")), "");
  EXPECT_EQ(Why(CheckWritable(ro)), refused(ro, ERROR_ACCESS_DENIED));
  EXPECT_EQ(Why(CheckWritable(dir / "folder")), refused(dir / "folder", 336));
  EXPECT_EQ(Why(CheckWritable(dir / "missing/new.s2p")), refused(dir / "missing/new.s2p", ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Why(CheckCreatableBeside(dir / "missing/new.s2p")),
            refused(dir / "missing/new.s2p", ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Why(CheckCreatableBeside(dir / "new.s2p")), "");
  EXPECT_EQ(Why(CheckWritable(std::string(kStandardOutputPath))), "");
  // The folder's probe went with its handle.
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"folder", "ro.s2p"}));
}

TEST(FileReplaceTest, FreshNamesAreNumberedAndNothingIsReplaced) {
  const ScratchDir dir;
  dir.Write("run.s2p", kOld);
  dir.Write("run_2.s2p", kOld);
  std::string path = dir / "run.s2p";
  // The path goes in as the wanted name and comes back as the one used: run and run_2 are taken,
  // which gives run_3.
  ASSERT_TRUE(CreateFreshFile(path, kNew));
  EXPECT_EQ(path, dir / "run_3.s2p");
  EXPECT_EQ(ReadWholeFile(dir / "run.s2p"), kOld);
  EXPECT_EQ(ReadWholeFile(path), kNew);
  std::string again = dir / "run_2.s2p";
  // Unlike CreateFreshFile, this one tries no other number: a taken name is an error at opening.
  const FileWriteResult exists = CreateNewFile(again, kNew);
  EXPECT_EQ(exists.stage, Stage::kOpening);
  EXPECT_EQ(exists.error, ERROR_FILE_EXISTS);
}

TEST(FileReplaceTest, RelativeNamesAreReplacedInTheCurrentFolder) {
  const ScratchDir dir;
  dir.Write("rel.s2p", kOld);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(PathFromUtf8(dir.path()));
  const FileWriteResult result = ReplaceWholeFile("rel.s2p", kNew);
  // The current folder belongs to the whole process, so it is put back before any check can fail.
  // Windows also will not remove a folder that is still current.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(result) << ErrorText(result.error);
  EXPECT_EQ(ReadWholeFile(dir / "rel.s2p"), kNew);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"rel.s2p"});
}

// NUL discards what it is given and leaves no text to read back, so only success is checked.
TEST(FileReplaceTest, DevicesAreWrittenInPlace) { EXPECT_TRUE(ReplaceWholeFile("NUL", kNew)); }

TEST(FileReplaceTest, SameFileSeesThroughCaseAndSeparators) {
  const ScratchDir dir;
  const std::string path = dir.Write("Same.s2p", kOld);
  EXPECT_TRUE(SameFile(path, dir.path() + "\\SAME.S2P"));
  // Neither spelling exists on disk here, so the match has to come from the names and not from an
  // opened file.
  EXPECT_TRUE(SameFile(dir / "later.s2p", dir.path() + "\\Later.s2p"));
  EXPECT_FALSE(SameFile(path, dir / "other.s2p"));
}

}  // namespace
}  // namespace quorlin::test
