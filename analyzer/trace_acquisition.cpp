// Single sweeps and the transfer of formatted trace data.

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "analyzer/network_analyzer.h"
#include "analyzer/trace_decoding.h"
#include "gpib/trace_bus.h"

namespace quorlin {

std::size_t CNetworkAnalyzer::StoredPoints() const {
  return static_cast<std::size_t>(std::clamp<std::int32_t>(numPoints, 0, kMaxPoints));
}

ConfigReadout CNetworkAnalyzer::HeldReadout() const {
  ConfigReadout r;
  r.identification.assign(idn, strnlen(idn, kIdnBytes));
  r.points = numPoints;
  r.startHz = startFrequency;
  r.stopHz = stopFrequency;
  r.sweepTimeS = sweepTime;
  r.spanHz = span;
  r.refPos = refPos;
  r.refVal = refVal;
  r.averagingFactor = averagingFactor;
  r.smoothingAperture = smoothingAperture;
  return r;
}

TwoPort CNetworkAnalyzer::Measurement() const {
  TwoPort m;
  const std::size_t points = StoredPoints();
  m.frequencies.assign(frequencies, frequencies + points);
  for (std::size_t s = 0; s < kSparamCount; ++s) m.sparams[s].assign(sparams[s], sparams[s] + points);
  m.z0 = z0;
  m.readout = HeldReadout();
  return m;
}

int CNetworkAnalyzer::SetupSparamRead(SparamIndex index, int channel) {
  if (SetActiveChannel(channel)) return 1;
  if (SetSparamMeasurement(index)) return 1;
  WriteCommand(useForm5 ? "form5;" : "form4;");
  return 0;
}

int CNetworkAnalyzer::ReadSparam(SparamIndex index, int /*channel*/) {
  if (index < 0 || index >= kSparamCount) {
    Fail("invalid sparam selected (ReadSparam)");
    return 1;
  }
  // One full FORM4 array, for this read only.
  char buffer[kTraceBufferBytes];

  const std::string name(kSparamNames[static_cast<std::size_t>(index)]);
  SweepMode(true);
  WriteCommand("wait;");
  const int readFailed = Query("OUTPDATA;", buffer, static_cast<int>(kTraceBufferBytes));
  const std::string readCause = Cause();
  const std::string_view reply(buffer, lastReplyBytes_);
  const bool ended = lastReplyEnded_;
  SweepMode(false);
  if (readFailed || CheckError()) {
    Fail("error in read sparam from channel", name + ": " + (readFailed ? readCause : Cause()));
    return 1;
  }
  const std::size_t points = StoredPoints();
  const std::span<Complex> slot(sparams[index], points);
  // END on the last byte: an array that ran past the buffer was another sweep's.
  const DecodeResult decoded = !ended     ? DecodeResult::kLong
                               : useForm5 ? DecodeForm5(reply, points, slot)
                                          : DecodeForm4(reply, points, slot);
  if (decoded != DecodeResult::kOk) {
    // A short, long or damaged array leaves the slot as it was.
    Fail("error in read sparam from channel", name + ": " + DecodeFault(decoded, reply, ended, points));
    return 1;
  }
  return 0;
}

std::string CNetworkAnalyzer::DecodeFault(DecodeResult result, std::string_view reply, bool ended,
                                          std::size_t points) const {
  const std::string form = useForm5 ? "FORM5" : "FORM4";
  const std::size_t expected =
      useForm5 ? kForm5HeaderBytes + points * kForm5BytesPerPoint : points * kForm4BytesPerPoint;
  const std::string what = ", expected " + std::to_string(expected) + " (" + form + ", " + std::to_string(points) +
                           " points)";
  switch (result) {
    case DecodeResult::kShort:
    case DecodeResult::kLong:
      if (!ended) return "trace went on past " + std::to_string(reply.size()) + " bytes without END" + what;
      return "trace of " + std::to_string(reply.size()) + " bytes" + what;
    case DecodeResult::kGarbled:
      return form + " trace with a field that is not one number, or without its ',' or line feed";
    case DecodeResult::kBadHeader:
      return "FORM5 header " +
             gpib::QuotedBytes(reply.data(), std::min(reply.size(), kForm5HeaderBytes), kForm5HeaderBytes, '\'') +
             ", expected '#A' and the byte count " + std::to_string(points * kForm5BytesPerPoint) + " (" +
             std::to_string(points) + " points)";
    case DecodeResult::kNonFinite:
      return form + " trace with values that are not finite (NaN or infinity)";
    case DecodeResult::kOk:
      break;
  }
  return {};
}

int CNetworkAnalyzer::ReadAllFourSparams(int channel, const std::function<bool(SparamIndex)>& beforeEach) {
  for (SparamIndex index = 0; index < kSparamCount; ++index) {
    if (beforeEach && !beforeEach(index)) return 1;
    if (SetupSparamRead(index, channel)) {
      Fail("error reading all four sparams,channel setup", lastFailureCause_);
      return 1;
    }
    if (ReadSparam(index, channel)) {
      Fail("error reading all four sparams", lastFailureCause_);
      return 1;
    }
  }
  return 0;
}

}  // namespace quorlin
