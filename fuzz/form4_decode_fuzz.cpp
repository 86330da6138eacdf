// DecodeForm4 on arbitrary replies, read as ReadDecodeInput says.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/number_text.h"
#include "analyzer/trace_decoding.h"

#include "fuzz_check.h"

using quorlin::fuzz::IsFloat;
using quorlin::fuzz::kUntouched;

namespace {

// A field that holds one run of non-blank bytes, with only blanks around it.
bool OneRunBetweenBlanks(std::string_view field) {
  // " 1.5 " passes, "1 5" fails on its inner blank, and an empty or all-blank field fails at once.
  const std::size_t first = field.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const std::size_t last = field.find_last_not_of(" \t");
  return field.substr(first, last - first + 1).find_first_of(" \t") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  quorlin::fuzz::DecodeInput in;
  if (!quorlin::fuzz::ReadDecodeInput(bytes, size, in)) return 0;
  const std::size_t points = in.points;
  const std::size_t room = in.room;
  const std::string_view text = in.reply;

  std::vector<quorlin::Complex> out(room, kUntouched);
  const quorlin::DecodeResult result = quorlin::DecodeForm4(text, points, out);

  // Both the output's room and the reply must cover the count; the checks below require kShort
  // exactly when one of them does not.
  const bool fits = room >= points && text.size() >= points * quorlin::kForm4BytesPerPoint;
  if (!fits) FUZZ_CHECK(result == quorlin::DecodeResult::kShort);
  if (result != quorlin::DecodeResult::kOk) {
    // A refused reply must leave the output as it was, with no points stored before the fault was
    // found.
    for (const quorlin::Complex& v : out) FUZZ_CHECK(v == kUntouched);
  }
  if (result == quorlin::DecodeResult::kShort) {
    FUZZ_CHECK(!fits);
    return 0;
  }
  const bool exact = text.size() == points * quorlin::kForm4BytesPerPoint;
  FUZZ_CHECK(exact == (result != quorlin::DecodeResult::kLong));
  // An overlong reply has its verdict already, so its points are not examined.
  if (!exact) return 0;

  // Each point's framing and each field read on its own tell what the decoder must have seen.
  bool garbled = false;
  bool nonFinite = false;
  for (std::size_t i = 0; i < points; ++i) {
    // A point is 50 bytes: 24 for the real part, a comma at 24, 24 for the imaginary part from 25,
    // and a newline at 49.
    const std::string_view point = text.substr(50 * i, 50);
    if (point[24] != ',' || point[49] != '\n') garbled = true;
    for (std::size_t half = 0; half < 2; ++half) {
      const std::string_view fieldText = point.substr(25 * half, 24);
      const std::optional<float> field = quorlin::ParseFloatPrefix(fieldText);
      // ParseFloatPrefix may stop before the field ends, so a second run of characters is looked
      // for separately.
      if (!field || !OneRunBetweenBlanks(fieldText)) garbled = true;
      else if (!std::isfinite(*field)) nonFinite = true;
      if (result == quorlin::DecodeResult::kOk) {
        const double got = half == 0 ? out[i].real : out[i].imag;
        FUZZ_CHECK(field.has_value() && std::isfinite(got) && IsFloat(got) && got == static_cast<double>(*field));
      }
    }
  }
  // These implications run one way: kGarbled is not required to match the garbled flag, because
  // the decoder may refuse a field that passes the looser tests here.
  if (result == quorlin::DecodeResult::kOk) FUZZ_CHECK(!garbled && !nonFinite);
  // Garbled text takes precedence: a reply with both faults must not be reported as kNonFinite.
  if (result == quorlin::DecodeResult::kNonFinite) FUZZ_CHECK(nonFinite && !garbled);
  FUZZ_CHECK(result != quorlin::DecodeResult::kBadHeader);
  for (std::size_t i = points; i < room; ++i) FUZZ_CHECK(out[i] == kUntouched);
  return 0;
}
