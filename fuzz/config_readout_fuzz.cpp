// Initialize and GetConfig against a bus whose replies and status words all
// come from the input (see fuzz_bus.h): whatever the bus says, the members
// stay within what the arrays and the report can hold.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "analyzer/network_analyzer.h"
#include "fuzz_bus.h"

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  quorlin::fuzz::FuzzBus bus(bytes, size);
  int failures = 0;
  int reports = 0;
  auto sink = [&](quorlin::MessageKind kind, const std::string& text, const std::string&) {
    FUZZ_CHECK(!text.empty());
    (kind == quorlin::MessageKind::kFailure ? failures : reports)++;
  };
  // The driver is large (four full traces): keep it off the fuzzer's stack.
  auto analyzer = std::make_unique<quorlin::CNetworkAnalyzer>(bus, sink);
  analyzer->displaySettings = true;
  const int opened = analyzer->Initialize(16);
  const int configured = analyzer->GetConfig();

  FUZZ_CHECK(opened == 0 || opened == 1);
  FUZZ_CHECK(configured == 0 || configured == 1);
  FUZZ_CHECK(std::memchr(analyzer->idn, '\0', sizeof analyzer->idn) != nullptr);
  FUZZ_CHECK(analyzer->numPoints >= 0 && analyzer->numPoints <= quorlin::kMaxPoints);
  for (double v : {analyzer->startFrequency, analyzer->stopFrequency, analyzer->sweepTime, analyzer->span})
    FUZZ_CHECK(std::isfinite(v));
  for (float v : {analyzer->refPos, analyzer->refVal, analyzer->smoothingAperture}) FUZZ_CHECK(std::isfinite(v));
  for (int i = 0; i < analyzer->numPoints; ++i) FUZZ_CHECK(std::isfinite(analyzer->frequencies[i]));
  if (configured == 0) {
    // Success means a point count and a report, and nothing reported as failed before it
    // except the sub-operations that the readout goes on after.
    FUZZ_CHECK(analyzer->numPoints > 0);
    FUZZ_CHECK(reports == 1);
    FUZZ_CHECK(opened == 0 || failures > 0);
  } else {
    FUZZ_CHECK(reports == 0);
    FUZZ_CHECK(failures > 0);
  }
  if (opened == 1) FUZZ_CHECK(failures >= 1);
  return 0;
}
