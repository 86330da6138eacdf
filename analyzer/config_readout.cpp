// Identification and configuration readout.

#include <algorithm>
#include <string>

#include "analyzer/config_report.h"
#include "analyzer/network_analyzer.h"

namespace quorlin {

namespace {

SettingRead ReadOf(const Result<double>& sent) {
  SettingRead read;
  if (sent)
    read.sent = *sent;
  else
    read.failure = sent.failure();
  return read;
}

}  // namespace

Result<ConfigReadout> CNetworkAnalyzer::ReadConfig() {
  const Received id = Receive("IDN?;", idn, 100);
  idn[std::min<std::size_t>(id.bytes, kIdnBytes - 1)] = '\0';
  if (!id.status) return Told<ConfigReadout>(id.status.failure(), "error in VNA getconfig (IDN)");

  // A count of 0 that was read without fault is the analyzer's own answer.
  const auto noPoints = [this](const Result<int>& read) {
    return Note<ConfigReadout>(Tell(Failure{"error in VNA getconfig points",
                                            read ? "the analyzer reports 0 points" : read.failure().cause}));
  };
  const Result<int> points = ReadPoints();
  numPoints = points.value_or(0);
  // The report's count is this first one, though the range's read-back may differ.
  const int reportedPoints = numPoints;
  if (numPoints == 0) return noPoints(points);

  const Result<void> range = ReadRange();
  if (!range) return Told<ConfigReadout>(range.failure(), "error in VNA getconfig freq");
  const Result<int> again = ReadPoints();
  FillFrequencyGrid();
  if (!again) return Told<ConfigReadout>(again.failure(), "error in VNA getconfig freq");
  // The count read again with the range may be 0 where the first was not:
  // a readout without points is no readout, whichever read gave it.
  if (numPoints == 0) return noPoints(again);
  FillFrequencyGrid();

  const Result<double> sweep = ReadNumber("SWET?;");
  sweepTime = sweep.value_or(0.0);
  if (!sweep) return Told<ConfigReadout>(sweep.failure(), "error in VNA getconfig sweeptime");
  const Result<double> spanRead = ReadNumber("SPAN?;");
  span = spanRead.value_or(0.0);
  if (!spanRead) return Told<ConfigReadout>(spanRead.failure(), "error in VNA getconfig span");

  // Each of these tells its own failure, and the readout goes on.
  const Result<double> refPosSent = ReadRefPos();
  const Result<double> refValSent = ReadRefVal();
  const Result<double> factorSent = ReadAveragingFactor();
  const Result<double> apertureSent = ReadSmoothingAperture();

  ConfigReadout readout = HeldReadout();
  readout.points = reportedPoints;
  readout.refPosRead = ReadOf(refPosSent);
  readout.refValRead = ReadOf(refValSent);
  readout.averagingFactorRead = ReadOf(factorSent);
  readout.smoothingApertureRead = ReadOf(apertureSent);
  return Note<ConfigReadout>(std::move(readout));
}

int CNetworkAnalyzer::GetConfig() {
  const Result<ConfigReadout> readout = ReadConfig();
  if (!readout) return 1;
  if (displaySettings) Report(FormatConfigReport(*readout));
  return 0;
}

}  // namespace quorlin
