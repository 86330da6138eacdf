// System error texts on Windows: English, worded as clauses like strerror's,
// and a number where the system has no English text.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/system_errors.h"
#include "base/write_errors.h"
#include "gpib/system_text.h"

namespace quorlin::test {
namespace {

TEST(SystemTextTest, EnglishClausesWithoutTheSentenceEnd) {
  // Windows and wine word some differently.
  const struct {
    int code;
    std::string windows;
    std::string wine;
  } rows[] = {
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified", "File not found"},
      {ERROR_ACCESS_DENIED, "Access is denied", "Access denied"},
      {WSAECONNREFUSED,
       "No connection could be made because the target machine actively refused it", "Connection refused"},
      {kErrorConnectionReset, "An existing connection was forcibly closed by the remote host",
       "Connection reset by peer"},
  };
  for (const auto& row : rows) {
    const std::string text = ErrorText(row.code);
    EXPECT_TRUE(text == row.windows || text == row.wine) << row.code << ": \"" << text << "\"";
    EXPECT_EQ(gpib::SystemErrorText(row.code), text);
  }
}

TEST(SystemTextTest, ACodeWithoutTextIsNamedByItsNumber) {
  EXPECT_EQ(ErrorText(0x2fffffff), "error 805306367");
}

}  // namespace
}  // namespace quorlin::test
