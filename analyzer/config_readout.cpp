// Identification and configuration readout with its text report.

#include <string>

#include "analyzer/network_analyzer.h"
#include "base/number_text.h"

namespace quorlin {

namespace {

void AppendLine(std::string& report, const char* label, double value) {
  report += label;
  AppendFixed(report, value, 6);
  report += '\n';
}

}  // namespace

int CNetworkAnalyzer::GetConfig() {
  BeginOperation();
  std::string report;
  // A count of 0 that was read without fault is the analyzer's own answer.
  const auto pointsCause = [this] { return CheckError() ? Cause() : std::string("the analyzer reports 0 points"); };

  const int idnFailed = Query("IDN?;", idn, 100);
  idn[std::min<std::size_t>(lastReplyBytes_, kIdnBytes - 1)] = '\0';
  if (idnFailed) {
    Fail("error in VNA getconfig (IDN)", Cause());
    return 1;
  }
  report += "IDN string = ";
  report += idn;  // up to an embedded NUL, as "%s" would
  report += '\n';

  numPoints = Points(false, 0);
  report += "points = " + std::to_string(numPoints) + "\n";
  if (numPoints == 0) {
    Fail("error in VNA getconfig points", pointsCause());
    return 1;
  }

  FreqRange(false, 0, 0);
  AppendLine(report, "start freq = ", startFrequency);
  AppendLine(report, "stop freq = ", stopFrequency);
  if (CheckError()) {
    Fail("error in VNA getconfig freq", Cause());
    return 1;
  }
  // The count read again with the range may be 0 where the first was not:
  // a readout without points is no readout, whichever read gave it.
  if (numPoints == 0) {
    Fail("error in VNA getconfig points", pointsCause());
    return 1;
  }
  FillFrequencyGrid();

  BeginOperation();
  sweepTime = QueryNumber("SWET?;");
  AppendLine(report, "sweeptime = ", sweepTime);
  if (CheckError()) {
    Fail("error in VNA getconfig sweeptime", Cause());
    return 1;
  }

  BeginOperation();
  span = QueryNumber("SPAN?;");
  AppendLine(report, "span = ", span);
  if (CheckError()) {
    Fail("error in VNA getconfig span", Cause());
    return 1;
  }

  RefPos(false, 0);
  RefVal(false, 0);
  report += "Ref pos= ";
  AppendFixed(report, refPos, 6);
  report += ", val = ";
  AppendFixed(report, refVal, 6);
  report += '\n';

  Averaging(false, false, 0);
  report += "averaging = " + std::to_string(averagingFactor) + "\n";

  Smoothing(false, false, 0);
  AppendLine(report, "smoothing = ", smoothingAperture);

  if (displaySettings) Report(report);
  return 0;
}

}  // namespace quorlin
