// ReadAllFourSparams against a bus whose replies and status words come from
// the input (see fuzz_bus.h, after three bytes of set-up: the point count,
// two bytes, any value the member can hold from -32768 up; then FORM5 and
// the channel). Slots change only whole, in order, with float32 values, and
// never beyond the arrays.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "analyzer/network_analyzer.h"
#include "fuzz_bus.h"

#include "fuzz_check.h"

using quorlin::fuzz::IsFloat;
using quorlin::fuzz::kUntouched;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 3) return 0;
  const auto points = static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
  const bool form5 = (bytes[2] & 1) != 0;
  const int channel = (bytes[2] >> 1) % 4;  // 0 and 3 are refused
  quorlin::fuzz::FuzzBus bus(bytes + 3, size - 3);
  int failures = 0;
  int sweepFailures = 0;
  auto sink = [&](quorlin::MessageKind kind, const std::string& text, const std::string&) {
    FUZZ_CHECK(kind == quorlin::MessageKind::kFailure && !text.empty());
    ++failures;
    // A failed "SING;" is told but does not stop the read.
    if (text == "error in sweepmode") ++sweepFailures;
  };
  auto analyzer = std::make_unique<quorlin::CNetworkAnalyzer>(bus, sink);
  for (auto& slot : analyzer->sparams)
    for (auto& v : slot) v = kUntouched;
  analyzer->useForm5 = form5;
  const int opened = analyzer->Initialize(16);
  analyzer->numPoints = points;
  const int read = analyzer->ReadAllFourSparams(channel);

  FUZZ_CHECK(read == 0 || read == 1);
  FUZZ_CHECK(analyzer->numPoints == points);
  const int stored = std::clamp<int>(points, 0, quorlin::kMaxPoints);
  bool earlierChanged = true;
  int changedSlots = 0;
  for (const auto& slot : analyzer->sparams) {
    bool changed = false;
    for (int i = 0; i < stored; ++i) changed = changed || !(slot[i] == kUntouched);
    if (changed) {
      FUZZ_CHECK(earlierChanged);  // slots are read in order
      ++changedSlots;
      for (int i = 0; i < stored; ++i) {
        FUZZ_CHECK(std::isfinite(slot[i].real) && std::isfinite(slot[i].imag));
        FUZZ_CHECK(IsFloat(slot[i].real) && IsFloat(slot[i].imag));
      }
    }
    for (int i = stored; i < quorlin::kMaxPoints; ++i) FUZZ_CHECK(slot[i] == kUntouched);
    earlierChanged = changed;
  }
  if (read == 0) {
    FUZZ_CHECK(channel == 1 || channel == 2);
    FUZZ_CHECK(stored == 0 || changedSlots == 4);
    FUZZ_CHECK(failures == opened + sweepFailures);  // Initialize's own message, if any
  } else {
    FUZZ_CHECK(failures >= 2);  // the step's message and the four-parameter one
    FUZZ_CHECK(changedSlots < 4);
  }
  if (channel != 1 && channel != 2) FUZZ_CHECK(read == 1 && changedSlots == 0 && bus.reads() == 0);
  return 0;
}
