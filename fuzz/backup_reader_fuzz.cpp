// Arbitrary bytes through the backup reader. A file it accepts is one the
// writer writes byte for byte, so nothing in it was guessed or left unread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_description.h"
#include "backup/backup_reader.h"
#include "backup/backup_writer.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(bytes), size);
  const quorlin::Result<quorlin::Backup> read = quorlin::ParseBackup(file, "fuzz.qbk");
  if (!read) {
    FUZZ_CHECK(read.failure().text == "not a usable backup: fuzz.qbk");
    FUZZ_CHECK(!read.failure().cause.empty());
    return 0;
  }
  const quorlin::Backup& backup = *read;
  const quorlin::Result<std::string> again = quorlin::FormatBackup(backup);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == file);
  FUZZ_CHECK(backup.errorTerms.size() == static_cast<std::size_t>(quorlin::InfoOf(backup.calibration).arrays));
  for (const std::string& block : backup.errorTerms)
    FUZZ_CHECK(quorlin::ErrorTermValues(block).size() == static_cast<std::size_t>(backup.stimulus.points));
  const std::vector<std::string> lines = quorlin::DescribeBackup(backup);
  FUZZ_CHECK(lines.size() == 6 + backup.errorTerms.size());
  return 0;
}
