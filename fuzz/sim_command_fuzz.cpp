// The simulated analyzer's command parser on arbitrary bytes. Input: one byte
// choosing a fault to arm (or none; bit 7 also gives the analyzer a modelled
// test set and a calibration of type bits 0-2), then records of [length,
// read size / 64, flags, bytes]: each record's bytes are received, with EOI
// when flags bit 0 is set, the simulated clock moves on by flags >> 1 times
// 10 ms, then up to read size reply bytes are taken. Settings stay within
// the analyzer's limits whatever it is sent, the learn string holds them all,
// the trace and a calibration in effect fit the stimulus, the error queue
// and the held input stay bounded, and replies come out exactly as they wait.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/calibration.h"
#include "simulator/learn_string.h"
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
  FUZZ_CHECK(Within(s.ifBandwidthHz, 10.0, 6000.0));
  FUZZ_CHECK(Within(s.refPos, 0.0, 10.0));
  FUZZ_CHECK(Within(s.refVal, -500.0, 500.0));
  FUZZ_CHECK(s.averagingFactor >= 1 && s.averagingFactor <= 999);
  FUZZ_CHECK(Within(s.smoothingAperture, 0.05, 20.0));
  for (double a : s.attenuationDb) FUZZ_CHECK(Within(a, 0.0, 70.0) && std::fmod(a, 10.0) == 0.0);
  FUZZ_CHECK(s.channel == 1 || s.channel == 2);
  FUZZ_CHECK(s.sparam >= 0 && s.sparam <= 3);
  for (double m : s.markersHz) FUZZ_CHECK(std::isfinite(m));
}

void CheckState(SimulatedAnalyzer& a) {
  const quorlin::sim::Settings& s = a.settings();
  const std::optional<quorlin::sim::Settings> learnt = quorlin::sim::DecodeLearnString(EncodeLearnString(s), s);
  FUZZ_CHECK(learnt && *learnt == s);
  const std::vector<int>& averaged = a.averagedSweeps();
  FUZZ_CHECK(averaged.size() == static_cast<std::size_t>(s.points));
  for (const int k : averaged) FUZZ_CHECK(k >= 0 && k <= std::max(1, s.averagingFactor));
  if (const quorlin::sim::CalSet* cal = a.calibration().InEffect()) {
    FUZZ_CHECK(cal->stimulus == quorlin::sim::StimulusOf(s));
    for (const auto& array : cal->arrays) FUZZ_CHECK(array.size() == static_cast<std::size_t>(s.points));
  }
  FUZZ_CHECK(a.errors().entries().size() <= quorlin::sim::ErrorQueue::kCapacity);
  FUZZ_CHECK(!a.parserHeld() || a.NextEvent().has_value());
}

constexpr const char* kFaultCommands[] = {"IDN?", "POIN?", "STAR?", "SPAN?", "OUTPDATA", "SING",
                                          "CHAN1", "OPC?", "OUTPLEAS", "OUTPCALC", "SAVC"};
constexpr FaultKind kFaultKinds[] = {FaultKind::kTimeout, FaultKind::kReply, FaultKind::kShort,
                                     FaultKind::kNonFinite, FaultKind::kVanish};
constexpr std::size_t kFaults = std::size(kFaultCommands) * std::size(kFaultKinds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  SimulatedAnalyzer analyzer(bytes[0]);
  const unsigned choice = bytes[0] & 0x7Fu;
  if (choice < kFaults) {
    quorlin::sim::Fault fault;
    fault.command = kFaultCommands[choice / std::size(kFaultKinds)];
    fault.kind = kFaultKinds[choice % std::size(kFaultKinds)];
    fault.reply = "+1.0E+400\n";
    fault.skip = static_cast<int>(choice % 3);
    analyzer.InjectFault(fault);
  }
  if ((bytes[0] & 0x80u) != 0) {
    analyzer.UseModelledTestSet();
    const auto types = quorlin::sim::CalTypes();
    analyzer.TakeCalibration(types[bytes[0] % types.size()].type);
  }
  std::size_t pos = 1;
  std::vector<char> out;
  while (pos + 3 <= size) {
    const std::size_t length = bytes[pos];
    const std::size_t readSize = static_cast<std::size_t>(bytes[pos + 1]) * 64;
    const unsigned flags = bytes[pos + 2];
    pos += 3;
    const std::string_view chunk(reinterpret_cast<const char*>(bytes + pos), std::min(length, size - pos));
    pos += chunk.size();
    const bool listening = analyzer.listening();
    const bool taken = analyzer.Receive(chunk, (flags & 1u) != 0);
    if (!listening) FUZZ_CHECK(!taken);
    analyzer.clock().Advance(std::chrono::milliseconds(10 * (flags >> 1)));
    CheckSettings(analyzer.settings());
    CheckState(analyzer);
    FUZZ_CHECK(!analyzer.parserHeld() || analyzer.InputRoom() <= SimulatedAnalyzer::kInputBufferBytes);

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
