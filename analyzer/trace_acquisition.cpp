// Single sweeps and the transfer of formatted trace data.

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "analyzer/network_analyzer.h"
#include "analyzer/trace_decoding.h"
#include "base/number_text.h"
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
  if (ifBandwidth > 0) r.ifBandwidthHz = ifBandwidth;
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

Result<void> CNetworkAnalyzer::SetupSparamRead(SparamIndex index, int channel, TraceFormat format) {
  if (const Result<void> selected = SelectChannel(channel); !selected) return selected;
  if (const Result<void> selected = SelectSparam(index); !selected) return selected;
  // Not tested: a lost format command shows as a trace in the other layout.
  (void)SelectTraceFormat(format);
  return Note(Ok());
}

int CNetworkAnalyzer::SetupSparamRead(SparamIndex index, int channel) {
  return SetupSparamRead(index, channel, TraceFormatOf(useForm5)) ? 0 : 1;
}

Result<void> CNetworkAnalyzer::ReadSparam(SparamIndex index, TraceFormat format, const TraceSweeps& sweeps,
                                          const SweepWaitSink& waits) {
  if (index < 0 || index >= kSparamCount) return Note<void>(Tell(Failure{"invalid sparam selected (ReadSparam)"}));
  // One full FORM4 array, for this read only.
  char buffer[kTraceBufferBytes];

  const std::string name(kSparamNames[static_cast<std::size_t>(index)]);
  constexpr char kReadFailed[] = "error in read sparam from channel";
  // waits hears of the wait once the sweep commands have told their own
  // failures: nothing is told while a countdown runs.
  const SweepWait wait = BeginSweepWait(index, sweeps);
  // The call that waits for the sweeps, with waits told of it around it.
  const auto waited = [&](auto call) {
    if (waits) waits(&wait);
    auto result = call();
    if (waits) waits(nullptr);
    EndSweepWait();
    return result;
  };
  Received got;
  if (sweeps.averaging) {
    // A parameter switch restarted the average: n fresh sweeps make it whole.
    (void)Send("AVERREST;");
    const std::string groups = "OPC?;NUMG " + std::to_string(sweeps.factor) + ";";
    const Result<double> done = waited([&] { return ReadNumber(groups.c_str()); });
    if (!done || *done != 1) {
      const std::string cause =
          !done ? done.failure().cause : "\"" + groups + "\" was answered " + FormatExponent(*done) + ", not 1";
      (void)SweepContinuous();
      return Note<void>(Tell(Failure{kReadFailed, name + ": " + cause}));
    }
    (void)Send("wait;");
    got = Receive("OUTPDATA;", buffer, static_cast<int>(kTraceBufferBytes));
  } else {
    // The sweep commands tell their own failures; the read goes on regardless.
    (void)SweepSingle();
    (void)Send("wait;");
    got = waited([&] { return Receive("OUTPDATA;", buffer, static_cast<int>(kTraceBufferBytes)); });
  }
  const Result<void> continuous = SweepContinuous();
  if (!got.status) return Note<void>(Tell(Failure{kReadFailed, name + ": " + got.status.failure().cause}));
  if (!continuous) return Note<void>(Tell(Failure{kReadFailed, name + ": " + continuous.failure().cause}));
  const std::string_view reply(buffer, got.bytes);
  const std::size_t points = StoredPoints();
  const std::span<Complex> slot(sparams[index], points);
  // END on the last byte: an array that ran past the buffer was another sweep's.
  const DecodeResult decoded = !got.ended                     ? DecodeResult::kLong
                               : format == TraceFormat::kForm5 ? DecodeForm5(reply, points, slot)
                                                               : DecodeForm4(reply, points, slot);
  // A short, long or damaged array leaves the slot as it was.
  if (decoded != DecodeResult::kOk)
    return Note<void>(Tell(Failure{kReadFailed, name + ": " + DecodeFault(decoded, reply, got.ended, points, format)}));
  return Note(Ok());
}

int CNetworkAnalyzer::ReadSparam(SparamIndex index, int /*channel*/) {
  return ReadSparam(index, TraceFormatOf(useForm5)) ? 0 : 1;
}

std::string CNetworkAnalyzer::DecodeFault(DecodeResult result, std::string_view reply, bool ended,
                                          std::size_t points, TraceFormat format) const {
  const bool form5 = format == TraceFormat::kForm5;
  const std::string form = form5 ? "FORM5" : "FORM4";
  const std::size_t expected =
      form5 ? kForm5HeaderBytes + points * kForm5BytesPerPoint : points * kForm4BytesPerPoint;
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

Result<TraceSweeps> CNetworkAnalyzer::ReadAllFourSparams(int channel, TraceFormat format,
                                                         const std::function<bool(SparamIndex)>& beforeEach,
                                                         const SweepWaitSink& waits) {
  // A channel the analyzer has not is refused before anything is sent.
  if (channel != 1 && channel != 2)
    return Told<TraceSweeps>(SelectChannel(channel).failure(), "error reading all four sparams,channel setup");
  // Single sweeps under averaging would file data the header calls averaged.
  const Result<TraceSweeps> sweeps = ReadTraceSweeps();
  if (!sweeps) return Told<TraceSweeps>(sweeps.failure(), "error reading all four sparams");
  for (SparamIndex index = 0; index < kSparamCount; ++index) {
    const std::string name(kSparamNames[static_cast<std::size_t>(index)]);
    if (beforeEach && !beforeEach(index)) return Note<TraceSweeps>(Failure{"stopped before reading " + name});
    if (const Result<void> setup = SetupSparamRead(index, channel, format); !setup)
      return Told<TraceSweeps>(setup.failure(), "error reading all four sparams,channel setup");
    if (const Result<void> read = ReadSparam(index, format, *sweeps, waits); !read)
      return Told<TraceSweeps>(read.failure(), "error reading all four sparams");
  }
  return Note(sweeps);
}

int CNetworkAnalyzer::ReadAllFourSparams(int channel) {
  return ReadAllFourSparams(channel, TraceFormatOf(useForm5)) ? 0 : 1;
}

}  // namespace quorlin
