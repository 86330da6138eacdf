// Operations that write or read back one analyzer setting.
//
// The status is tested once per operation, after its last command: a write
// that failed before the last one goes unnoticed, as on a status word. A
// number that could not be read fails its operation, whichever query
// brought it; the failure told is the last one met.

#include <array>
#include <cmath>
#include <limits>

#include "analyzer/network_analyzer.h"
#include "base/number_text.h"

namespace quorlin {

namespace {

// The later failure wins, as the status of the later call would.
Result<void> Later(const Result<void>& first, const Result<void>& second) { return second ? first : second; }

// Drops the value so that readings of different types can go to Later together.
template <class T>
Result<void> StatusOf(const Result<T>& result) {
  if (result) return Ok();
  return result.failure();
}

}  // namespace

// Drops the fraction towards zero, so 201.9 becomes 201 and -0.5 becomes 0, and refuses what 32
// bits cannot hold.
Result<int> CNetworkAnalyzer::WholeReading(const Result<double>& reading) const {
  if (!reading) return reading.failure();
  const double truncated = std::trunc(*reading);
  // Checked before the cast, which is undefined for a value out of range. NaN fails both
  // comparisons, so the negated test refuses it as well.
  if (!(truncated >= std::numeric_limits<std::int32_t>::min() && truncated <= std::numeric_limits<std::int32_t>::max()))
    return Failure{"no whole number", "the reading " + FormatExponent(*reading) + " is no 32-bit whole number"};
  return static_cast<int>(truncated);
}

Result<float> CNetworkAnalyzer::FloatReading(const Result<double>& reading) const {
  if (!reading) return reading.failure();
  // The settings held in 32 bits: a value beyond float's range would become infinity.
  if (!(std::fabs(*reading) <= std::numeric_limits<float>::max()))
    return Failure{"no 32-bit setting", "the reading " + FormatExponent(*reading) + " is beyond a 32-bit float"};
  return static_cast<float>(*reading);
}

// Keeps the setting in member as a float but returns the double as it was read. After a failure
// member is 0, not the earlier value.
Result<double> CNetworkAnalyzer::ReadFloatSetting(const char* query, float& member, const char* failure) {
  const Result<double> sent = ReadNumber(query);
  const Result<float> read = FloatReading(sent);
  member = read.value_or(0.0f);
  if (!read) return Told<double>(read.failure(), failure);
  return Note(sent);
}

// A reading that fails sets numPoints to 0, while a count outside 0 to kMaxPoints is refused and
// leaves numPoints as it was.
Result<int> CNetworkAnalyzer::ReadPoints() {
  const Result<int> read = WholeReading(ReadNumber("POIN?;"));
  if (!read) {
    numPoints = 0;
    return Note<int>(read.failure().Retold("error in Points (read)"));
  }
  // The arrays hold kMaxPoints; a count they cannot hold is never taken.
  if (*read < 0 || *read > kMaxPoints)
    return Note<int>(Failure{"error in Points (read)", "the analyzer reports " + std::to_string(*read) +
                                                           " points; 0 to " + std::to_string(kMaxPoints) + " fit"});
  numPoints = *read;
  return Note(read);
}

Result<void> CNetworkAnalyzer::SetPoints(int count) {
  constexpr char kFailed[] = "error in Points (write)";
  // The arrays hold kMaxPoints; a count they cannot hold is never sent.
  if (count < 0 || count > kMaxPoints)
    return Note<void>(Failure{kFailed, std::to_string(count) + " points asked for; 0 to " +
                                           std::to_string(kMaxPoints) + " fit"});
  const Result<void> sent = SendSetting("POIN", count);
  // Set before the status is looked at, so the count asked for stays here after a failed write.
  numPoints = count;
  if (!sent) return Note<void>(sent.failure().Retold(kFailed));
  // The analyzer takes the next count it sweeps for one it does not: the
  // traces that follow have the count it took.
  const Result<int> taken = ReadPoints();
  if (!taken) return Note<void>(taken.failure().Retold(kFailed));
  // Asked for 300 and answered 401, the call fails but numPoints is already 401.
  if (*taken != count)
    return Note<void>(Failure{kFailed, "the analyzer took " + std::to_string(*taken) + " points for " +
                                           std::to_string(count)});
  return Note(Ok());
}

// Returns the count the analyzer settled on after being sent this one, and leaves it set there.
// The count goes out without a range check, so it may lie above kMaxPoints.
Result<int> CNetworkAnalyzer::ReadMostPoints(int count) {
  constexpr char kFailed[] = "error in Points (most)";
  if (const Result<void> sent = SendSetting("POIN", count); !sent) return Note<int>(sent.failure().Retold(kFailed));
  // Unlike ReadPoints, a count beyond the arrays is an answer here.
  const Result<int> taken = WholeReading(ReadNumber("POIN?;"));
  if (!taken) return Note<int>(taken.failure().Retold(kFailed));
  // An answer too large for the arrays is returned whole but stored as 0, so numPoints stays
  // within what they hold.
  numPoints = *taken >= 0 && *taken <= kMaxPoints ? *taken : 0;
  if (*taken < 1) return Note<int>(Failure{kFailed, "the analyzer took " + std::to_string(*taken) + " points for " +
                                                        std::to_string(count)});
  return Note(taken);
}

// Returns 0 for a failure, so a caller cannot tell it from a count of 0.
int CNetworkAnalyzer::Points(bool set, int count) {
  if (set) return SetPoints(count) ? numPoints : 0;
  return ReadPoints().value_or(0);
}

// Asks for both ends even when the first fails, and an end that fails is stored as 0. If both
// fail, the stop's failure is the one told.
Result<void> CNetworkAnalyzer::ReadRange() {
  const Result<double> start = ReadNumber("STAR?;");
  startFrequency = start.value_or(0.0);
  const Result<double> stop = ReadNumber("STOP?;");
  stopFrequency = stop.value_or(0.0);
  return Told(Later(StatusOf(start), StatusOf(stop)), "error in FreqRange (read)");
}

Result<void> CNetworkAnalyzer::WriteRange(double startHz, double stopHz) {
  (void)SendSetting("STAR", startHz);
  return Told(SendSetting("STOP", stopHz), "error in FreqRange (write)");
}

// The grid is built from the two ends and the stored count, so both reads come before the fill. A
// range that fails returns early and leaves the frequencies alone.
Result<void> CNetworkAnalyzer::ReadFreqRange() {
  const Result<void> range = ReadRange();
  if (!range) return range;
  // A failure of this read is left for the readout's own test.
  (void)ReadPoints();
  FillFrequencyGrid();
  return range;
}

Result<void> CNetworkAnalyzer::SetFreqRange(double startHz, double stopHz) {
  const Result<void> range = WriteRange(startHz, stopHz);
  if (!range) return range;
  (void)ReadPoints();
  FillFrequencyGrid();
  return range;
}

// Returns 0 for success and 1 for failure, unlike Points, which returns a count. When reading,
// start and stop are ignored.
int CNetworkAnalyzer::FreqRange(bool set, double start, double stop) {
  return (set ? SetFreqRange(start, stop) : ReadFreqRange()) ? 0 : 1;
}

void CNetworkAnalyzer::FillFrequencyGrid() {
  const int count = static_cast<int>(StoredPoints());
  // With one point the step would divide by zero, and 0 times the result would be NaN.
  if (count == 1) {
    frequencies[0] = startFrequency;
    return;
  }
  // A count of 0 leaves the array as it is. Five points from 100 to 200 Hz give 100, 125, 150, 175
  // and 200. GridFrequency computes in the same order, which keeps the two equal to the last bit.
  for (int i = 0; i < count; ++i)
    frequencies[i] = startFrequency + i * ((stopFrequency - startFrequency) / (count - 1));
}

Result<double> CNetworkAnalyzer::ReadRefPos() { return ReadFloatSetting("REFP?;", refPos, "error in refpos"); }
Result<void> CNetworkAnalyzer::SetRefPos(float value) { return Told(SendSetting("REFP", value), "error in refpos"); }

// StatusOf brings the read's result to the type of the write's, as both arms of the conditional
// need one type.
int CNetworkAnalyzer::RefPos(bool set, float value) { return (set ? SetRefPos(value) : StatusOf(ReadRefPos())) ? 0 : 1; }

Result<double> CNetworkAnalyzer::ReadRefVal() { return ReadFloatSetting("REFV?;", refVal, "error in refval"); }
Result<void> CNetworkAnalyzer::SetRefVal(float value) { return Told(SendSetting("REFV", value), "error in refval"); }

int CNetworkAnalyzer::RefVal(bool set, float value) { return (set ? SetRefVal(value) : StatusOf(ReadRefVal())) ? 0 : 1; }

// The member holds the whole part and the result the full reading: a reply of 16.5 stores 16 and
// returns 16.5. A failure stores 0, which ReadTraceSweeps refuses while averaging is on.
Result<double> CNetworkAnalyzer::ReadAveragingFactor() {
  const Result<double> sent = ReadNumber("AVERFACT?;");
  const Result<int> read = WholeReading(sent);
  averagingFactor = read.value_or(0);
  if (!read) return Told<double>(read.failure(), "error in averaging");
  return Note(sent);
}

// Sends value under mnemonic, then the complete command in on. The result is that of the second
// send alone.
Result<void> CNetworkAnalyzer::SwitchOn(const char* mnemonic, double value, const char* on, const char* failure) {
  // The value first: the analyzer works with it from the switch-on.
  (void)SendSetting(mnemonic, value);
  return Told(Send(on), failure);
}

Result<void> CNetworkAnalyzer::SwitchAveragingOn(int factor) {
  // Kept even if the sends fail; ReadTraceSweeps relies on this member and does not ask the
  // analyzer for the factor.
  averagingFactor = factor;
  return SwitchOn("AVERFACT", factor, "AVERON;", "error in averaging");
}

Result<void> CNetworkAnalyzer::SwitchAveragingOff() { return Told(Send("AVEROFF;"), "error in averaging"); }

// Reading fetches the factor and does not tell whether averaging is on; ReadAveragingState does
// that. With set false, on and factor are ignored.
int CNetworkAnalyzer::Averaging(bool set, bool on, int factor) {
  if (!set) return ReadAveragingFactor() ? 0 : 1;
  return (on ? SwitchAveragingOn(factor) : SwitchAveragingOff()) ? 0 : 1;
}

Result<double> CNetworkAnalyzer::ReadSmoothingAperture() {
  return ReadFloatSetting("SMOOAPER?;", smoothingAperture, "error in smoothing");
}

Result<void> CNetworkAnalyzer::SwitchSmoothingOn(float aperture) {
  smoothingAperture = aperture;
  return SwitchOn("SMOOAPER", aperture, "SMOOON;", "error in smoothing");
}

Result<void> CNetworkAnalyzer::SwitchSmoothingOff() { return Told(Send("SMOOOFF;"), "error in smoothing"); }

int CNetworkAnalyzer::Smoothing(bool set, bool on, float aperture) {
  if (!set) return ReadSmoothingAperture() ? 0 : 1;
  return (on ? SwitchSmoothingOn(aperture) : SwitchSmoothingOff()) ? 0 : 1;
}

// The comparisons are exact, so any other number, NaN included, is a failure and is not taken as
// on.
Result<bool> CNetworkAnalyzer::ReadSwitchState(const char* query, const char* failure) {
  const Result<double> read = ReadNumber(query);
  if (!read) return Told<bool>(read.failure(), failure);
  if (*read != 0 && *read != 1) return Note<bool>(Tell(Failure{failure, "the reply was neither 1 (on) nor 0 (off)"}));
  return Note<bool>(*read == 1);
}

Result<bool> CNetworkAnalyzer::ReadAveragingState() { return ReadSwitchState("AVERO?;", "error in averaging state"); }
Result<bool> CNetworkAnalyzer::ReadSmoothingState() { return ReadSwitchState("SMOOO?;", "error in smoothing state"); }

// Unlike in SetPoints, a value other than the one asked for is no failure: asked for 500 and
// answered 1000, it succeeds with ifBandwidth at 1000. A failed write leaves ifBandwidth alone, a
// failed read sets it to 0.
Result<void> CNetworkAnalyzer::SetIfBandwidth(double hz) {
  constexpr char kFailed[] = "error in IF bandwidth";
  if (const Result<void> sent = SendSetting("IFBW", hz); !sent) return Told(sent, kFailed);
  // The analyzer takes the step it has at or above the value: the one it took is what the file says.
  const Result<double> read = ReadNumber("IFBW?;");
  ifBandwidth = read.value_or(0.0);
  return Told(StatusOf(read), kFailed);
}

// A failed read keeps the last sweep time, unlike ReadFloatSetting, which stores 0.
Result<double> CNetworkAnalyzer::ReadSweepTime() {
  const Result<double> read = ReadNumber("SWET?;");
  if (read) sweepTime = *read;
  return Told(read, "error in sweep time");
}

// Joins the averaging state, asked for now, with the factor already held in averagingFactor.
// ReadAveragingFactor or SwitchAveragingOn must therefore have run first, or the call fails when
// averaging is on.
Result<TraceSweeps> CNetworkAnalyzer::ReadTraceSweeps() {
  constexpr char kFailed[] = "error in averaging state";
  const Result<bool> on = ReadAveragingState();
  if (!on) return on.failure();
  if (!*on) return Note<TraceSweeps>(TraceSweeps{});
  if (averagingFactor < 1)
    return Note<TraceSweeps>(Tell(Failure{kFailed, "averaging is on, but its factor was not read (" +
                                                       std::to_string(averagingFactor) + ")"}));
  return Note<TraceSweeps>(TraceSweeps{true, averagingFactor});
}

// Reading fetches both ports and ignores port and value; writing sets one port. Returns 0 for
// success and 1 for failure.
int CNetworkAnalyzer::PortAttenuator(bool set, int port, float value) {
  if (!set) {
    const Result<float> port1 = FloatReading(ReadNumber("ATTP1?;"));
    port1Attenuation = port1.value_or(0.0f);
    const Result<float> port2 = FloatReading(ReadNumber("ATTP2?;"));
    port2Attenuation = port2.value_or(0.0f);
    return Told(Later(StatusOf(port1), StatusOf(port2)), "error in Port attenuator routine") ? 0 : 1;
  }
  if (port != 1 && port != 2) {
    (void)Note<void>(Tell(Failure{"invalid port number for reading/setting attenuation"}));
    return 1;
  }
  const Result<void> sent = SendSetting(port == 1 ? "ATTP1" : "ATTP2", value);
  (port == 1 ? port1Attenuation : port2Attenuation) = value;
  return Told(sent, "error in Port attenuator routine") ? 0 : 1;
}

Result<void> CNetworkAnalyzer::SelectChannel(int channel) {
  if (channel != 1 && channel != 2) return Note<void>(Tell(Failure{"invalid channel selected (SetActiveChannel)"}));
  return Told(Send(channel == 1 ? "CHAN1;" : "CHAN2;"), "error in channel routine");
}

int CNetworkAnalyzer::SetActiveChannel(int channel) { return SelectChannel(channel) ? 0 : 1; }

// The index picks the command, 0 for S11, 1 for S21, 2 for S12 and 3 for S22, so the table must
// keep the order of SparamIndex. The range test comes first because the cast would turn a negative
// index into a huge one.
Result<void> CNetworkAnalyzer::SelectSparam(SparamIndex index) {
  static constexpr std::array<const char*, kSparamCount> kCommands{"S11;", "S21;", "S12;", "S22;"};
  if (index < 0 || index >= kSparamCount)
    return Note<void>(Tell(Failure{"invalid sparam selected (SetSparamMeasurement)"}));
  return Told(Send(kCommands[static_cast<std::size_t>(index)]), "error in sparam selection (SetSparamMeasurement)");
}

int CNetworkAnalyzer::SetSparamMeasurement(SparamIndex index) { return SelectSparam(index) ? 0 : 1; }

Result<void> CNetworkAnalyzer::SelectTraceFormat(TraceFormat format) {
  return Send(format == TraceFormat::kForm5 ? "form5;" : "form4;");
}

Result<void> CNetworkAnalyzer::SweepSingle() { return Told(Send("SING;"), "error in sweepmode"); }
Result<void> CNetworkAnalyzer::SweepContinuous() { return Told(Send("CONT;"), "error in sweepmode"); }

int CNetworkAnalyzer::SweepMode(bool single) { return (single ? SweepSingle() : SweepContinuous()) ? 0 : 1; }

// Markers count from 1 and the table from 0, so marker 4 uses entry 3. There is no result: a bad
// number is told and nothing is sent.
void CNetworkAnalyzer::SetMarker(int marker, double frequency) {
  static constexpr std::array<const char*, 4> kMnemonics{"MARK1", "MARK2", "MARK3", "MARK4"};
  if (marker < 1 || marker > 4) {
    (void)Tell(Failure{"Bad marker # specified"});
    return;
  }
  WriteSetting(kMnemonics[static_cast<std::size_t>(marker - 1)], frequency, "Hz");
}

// The members that hold settings are not reset in this method, so they have to be read again to
// match the analyzer after a preset.
void CNetworkAnalyzer::Preset() {
  if (!connected_) {
    (void)Tell(Failure{"no analyzer connection: press INIT first"});
    return;
  }
  WriteCommand("PRES;");
}

}  // namespace quorlin
