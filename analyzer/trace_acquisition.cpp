// Single sweeps and the transfer of formatted trace data.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "analyzer/network_analyzer.h"
#include "analyzer/trace_decoding.h"

namespace quorlin {

std::size_t CNetworkAnalyzer::StoredPoints() const {
  return static_cast<std::size_t>(std::clamp<std::int32_t>(numPoints, 0, kMaxPoints));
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

  SweepMode(true);
  WriteCommand("wait;");
  const int readFailed = Query("OUTPDATA;", buffer, static_cast<int>(kTraceBufferBytes));
  const std::string_view reply(buffer, lastReplyBytes_);
  const bool ended = lastReplyEnded_;
  SweepMode(false);
  if (readFailed || CheckError()) {
    Fail("error in read sparam from channel");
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
    Fail("error in read sparam from channel");
    return 1;
  }
  return 0;
}

int CNetworkAnalyzer::ReadAllFourSparams(int channel, const std::function<bool(SparamIndex)>& beforeEach) {
  for (SparamIndex index = 0; index < kSparamCount; ++index) {
    if (beforeEach && !beforeEach(index)) return 1;
    if (SetupSparamRead(index, channel)) {
      Fail("error reading all four sparams,channel setup");
      return 1;
    }
    if (ReadSparam(index, channel)) {
      Fail("error reading all four sparams");
      return 1;
    }
  }
  return 0;
}

}  // namespace quorlin
