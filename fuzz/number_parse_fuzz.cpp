// ParseFloatPrefix over arbitrary bytes, held in a buffer of exactly their
// size so any read past the view is caught, and checked against strtof in
// the C locale wherever strtof reads the same grammar.
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/number_text.h"

#include "fuzz_check.h"

namespace {

// strtof also takes hexadecimal, "inf", "infinity" and "nan(...)"; the
// analyzer never sends them, and "%f" on the instrument's side does not
// matter here, so those inputs skip the comparison.
bool OracleApplies(std::string_view text) {
  for (const char c : text) {
    if (c == '\0' || c == 'x' || c == 'X' || c == 'i' || c == 'I' || c == 'n' || c == 'N') return false;
  }
  return true;
}

bool SameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const auto copy = std::make_unique<char[]>(size == 0 ? 1 : size);
  if (size > 0) std::memcpy(copy.get(), bytes, size);
  const std::string_view view(copy.get(), size);
  const std::optional<float> parsed = quorlin::ParseFloatPrefix(view);
  if (!OracleApplies(view)) return 0;

  const std::string terminated(view);
  char* end = nullptr;
  const float expected = std::strtof(terminated.c_str(), &end);
  if (end == terminated.c_str()) {
    FUZZ_CHECK(!parsed.has_value());
  } else {
    FUZZ_CHECK(parsed.has_value());
    FUZZ_CHECK(SameFloat(*parsed, expected));
  }
  return 0;
}
