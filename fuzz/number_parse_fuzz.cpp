// ParseFloatPrefix, ParseFloatField and ParseNumberReply over arbitrary
// bytes, held in a buffer of exactly their size so any read past the view is
// caught, and checked against strtof and strtod in the C locale wherever
// those read the same grammar.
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

bool OnlyBlanks(const char* p, const char* end) {
  for (; p < end; ++p)
    if (*p != ' ' && *p != '\t') return false;
  return true;
}

template <class T>
bool SameFloat(T a, T b) {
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
  float field = 0;
  const bool fieldOk = quorlin::ParseFloatField(view, field);
  const std::optional<double> reply = quorlin::ParseNumberReply(view);
  // Accepted only as one number between blanks, and the reply only with its line feed last.
  if (fieldOk) FUZZ_CHECK(parsed.has_value() && SameFloat(field, *parsed));
  if (reply) FUZZ_CHECK(!view.empty() && view.back() == '\n');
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
  // strtof and strtod skip any white space first; the field and the reply take blanks only.
  const char* start = terminated.c_str();
  while (*start == ' ' || *start == '\t') ++start;
  const char* stop = terminated.c_str() + terminated.size();
  end = nullptr;
  const float fieldExpected = std::strtof(start, &end);
  const bool spaceFirst = *start != '\0' && std::strchr("\n\v\f\r", *start) != nullptr;
  const bool fieldAccepts = !spaceFirst && end != start && OnlyBlanks(end, stop) && (*start != '+' || start[1] != '-');
  FUZZ_CHECK(fieldOk == fieldAccepts);
  if (fieldOk) FUZZ_CHECK(SameFloat(field, fieldExpected));
  const bool endsInLineFeed = !view.empty() && view.back() == '\n';
  if (endsInLineFeed) stop -= 1;
  end = nullptr;
  const double replyExpected = std::strtod(start, &end);
  const bool replyAccepts =
      !spaceFirst && endsInLineFeed && end != start && end <= stop && OnlyBlanks(end, stop) && (*start != '+' || start[1] != '-');
  FUZZ_CHECK(reply.has_value() == replyAccepts);
  if (reply) FUZZ_CHECK(SameFloat(*reply, replyExpected));
  return 0;
}
