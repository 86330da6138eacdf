// Arbitrary text through the reader under each kind of name, then the info text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cli/touchstone_info.h"
#include "touchstone/touchstone_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadAs(std::string_view text, std::string_view name) {
  const quorlin::TouchstoneLimits limits{2000, 1 << 20};
  const quorlin::TouchstoneResult result = quorlin::ReadTouchstone(text, name, limits);
  Check(result.data.has_value() == result.error.empty());
  if (!result) return;
  const quorlin::TouchstoneData& data = *result.data;
  Check(data.ports == 1 || data.ports == 2);
  const std::size_t pairs = data.ports == 1 ? 1u : 4u;
  Check(!data.frequencies.empty() && data.frequencies.size() <= limits.maxPoints);
  Check(data.z0.real > 0.0);
  for (std::size_t i = 1; i < data.frequencies.size(); ++i) Check(data.frequencies[i - 1] < data.frequencies[i]);
  for (std::size_t k = 0; k < data.sparams.size(); ++k)
    Check(data.sparams[k].size() == (k < pairs ? data.frequencies.size() : 0u));

  quorlin::MarkerRecord record;
  record.freq = data.frequencies.front();
  record.value = data.sparams.front().front();
  record.lowerFreq = data.frequencies.back();
  record.lowerValue = data.sparams[pairs - 1].back();
  Check(!quorlin::cli::FormatTouchstoneInfo(quorlin::NetworkFileOf(data), std::string(name), &record).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  ReadAs(text, "fuzz.s1p");
  ReadAs(text, "fuzz.S2P");
  ReadAs(text, "fuzz");
  return 0;
}
