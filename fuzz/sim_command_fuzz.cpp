// The simulated analyzer's command parser on arbitrary bytes. Input: one byte
// choosing a fault to arm (or none), then records of [length, read size,
// bytes]: each record's bytes are received, then up to read size reply bytes
// taken. Settings stay within the analyzer's limits whatever it is sent, and
// replies come out exactly as they wait.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/simulated_analyzer.h"

#include "fuzz_check.h"

namespace {

using quorlin::sim::FaultKind;
using quorlin::sim::SimulatedAnalyzer;

bool Within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

void CheckSettings(const quorlin::sim::Settings& s) {
  FUZZ_CHECK(s.points >= SimulatedAnalyzer::kMinPoints && s.points <= quorlin::kMaxPoints);
  FUZZ_CHECK(Within(s.startHz, SimulatedAnalyzer::kMinHz, SimulatedAnalyzer::kMaxHz));
  FUZZ_CHECK(Within(s.stopHz, SimulatedAnalyzer::kMinHz, SimulatedAnalyzer::kMaxHz));
  FUZZ_CHECK(s.startHz <= s.stopHz);
  FUZZ_CHECK(Within(s.sweepTimeS, 0.0, 86400.0));
  FUZZ_CHECK(Within(s.refPos, 0.0, 10.0));
  FUZZ_CHECK(Within(s.refVal, -500.0, 500.0));
  FUZZ_CHECK(s.averagingFactor >= 1 && s.averagingFactor <= 999);
  FUZZ_CHECK(Within(s.smoothingAperture, 0.05, 20.0));
  for (double a : s.attenuationDb) FUZZ_CHECK(Within(a, 0.0, 70.0) && std::fmod(a, 10.0) == 0.0);
  FUZZ_CHECK(s.channel == 1 || s.channel == 2);
  FUZZ_CHECK(s.sparam >= 0 && s.sparam <= 3);
  for (double m : s.markersHz) FUZZ_CHECK(std::isfinite(m));
}

constexpr const char* kFaultCommands[] = {"IDN?", "POIN?", "STAR?", "SPAN?", "OUTPDATA", "SING", "CHAN1"};
constexpr FaultKind kFaultKinds[] = {FaultKind::kTimeout, FaultKind::kReply, FaultKind::kShort,
                                     FaultKind::kNonFinite, FaultKind::kVanish};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  SimulatedAnalyzer analyzer(bytes[0]);
  if (bytes[0] < 7 * 5) {
    quorlin::sim::Fault fault;
    fault.command = kFaultCommands[bytes[0] / 5];
    fault.kind = kFaultKinds[bytes[0] % 5];
    fault.reply = "+1.0E+400\n";
    fault.skip = bytes[0] % 3;
    analyzer.InjectFault(fault);
  }
  std::size_t pos = 1;
  std::vector<char> out;
  while (pos + 2 <= size) {
    const std::size_t length = bytes[pos];
    const std::size_t readSize = static_cast<std::size_t>(bytes[pos + 1]) * 64;
    pos += 2;
    const std::string_view chunk(reinterpret_cast<const char*>(bytes + pos), std::min(length, size - pos));
    pos += chunk.size();
    const bool listening = analyzer.listening();
    const bool taken = analyzer.Receive(chunk);
    if (!listening) FUZZ_CHECK(!taken);
    CheckSettings(analyzer.settings());

    const std::string waiting(analyzer.PendingReply());
    FUZZ_CHECK(waiting.empty() != analyzer.ReplyWaiting());
    out.assign(readSize + 1, '\x55');
    bool end = true;
    const std::size_t n = analyzer.TakeReply(out.data(), readSize, end);
    FUZZ_CHECK(n <= readSize && n <= waiting.size());
    FUZZ_CHECK(std::string_view(out.data(), n) == std::string_view(waiting).substr(0, n));
    FUZZ_CHECK(out[readSize] == '\x55');
    FUZZ_CHECK(end == (n == waiting.size() && !waiting.empty()));
  }
  return 0;
}
