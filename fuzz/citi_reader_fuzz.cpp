// Arbitrary text through the CITIfile reader; a file it accepts is written
// again and must read back as the same network, comments and time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "citi/citi_reader.h"
#include "citi/citi_writer.h"
#include "cli/touchstone_info.h"
#include "files/network_file.h"
#include "fuzz_check.h"

namespace {

// What a comment becomes on its one line of the written file.
std::string OnOneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  // These limits hold for the first read only; the text written from its result is read back under
  // the default ones.
  const quorlin::ReadLimits limits{2000, 1 << 20, 50};
  const quorlin::Result<quorlin::CitiData> read = quorlin::ReadCiti(text, "fuzz.cti", limits);
  if (!read) {
    // rfind with position 0 can match only at the start, so this requires the message to begin
    // with the file name.
    FUZZ_CHECK(read.failure().text.rfind("fuzz.cti:", 0) == 0);
    return 0;
  }
  const quorlin::CitiData& data = *read;
  FUZZ_CHECK(data.ports == 1 || data.ports == 2);
  // A one-port fills the first S-parameter slot and leaves the others empty; a two-port fills
  // four, each with one value per frequency.
  const std::size_t pairs = data.ports == 1 ? 1u : 4u;
  FUZZ_CHECK(!data.frequencies.empty() && data.frequencies.size() <= limits.maxPoints);
  for (std::size_t i = 1; i < data.frequencies.size(); ++i) FUZZ_CHECK(data.frequencies[i - 1] < data.frequencies[i]);
  for (std::size_t k = 0; k < data.sparams.size(); ++k)
    FUZZ_CHECK(data.sparams[k].size() == (k < pairs ? data.frequencies.size() : 0u));
  FUZZ_CHECK(data.comments.size() <= limits.maxComments);

  // Whatever the reader accepts, the writer must accept as well, so a refusal here fails the run.
  const quorlin::Result<std::string> written = quorlin::FormatCiti(data, data.comments, data.time);
  FUZZ_CHECK(written.ok());
  const quorlin::Result<quorlin::CitiData> again = quorlin::ReadCiti(*written, "again.cti");
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again->ports == data.ports);
  // The comparison is exact, with no tolerance: the digits written by default must bring back the
  // very same doubles.
  FUZZ_CHECK(again->frequencies == data.frequencies);
  for (std::size_t k = 0; k < data.sparams.size(); ++k) FUZZ_CHECK(again->sparams[k] == data.sparams[k]);
  FUZZ_CHECK(again->comments.size() == data.comments.size());
  // Comments may differ in one way only, a carriage return turned into a blank; their number and
  // order must hold.
  for (std::size_t i = 0; i < data.comments.size(); ++i)
    FUZZ_CHECK(again->comments[i] == OnOneLine(data.comments[i]));
  FUZZ_CHECK(again->time == data.time);

  // data is const, so NetworkFileOf works on a copy.
  const quorlin::NetworkFile file = quorlin::NetworkFileOf(data);
  FUZZ_CHECK(!quorlin::cli::FormatTouchstoneInfo(file, "fuzz.cti", nullptr).empty());
  return 0;
}
