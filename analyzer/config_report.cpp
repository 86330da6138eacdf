/*
 * Turns a configuration readout into the report text, appending each setting in turn to one
 * string, without any bus traffic.
 */
#include "analyzer/config_report.h"

#include "base/number_text.h"

namespace quorlin {

namespace {

void AppendLine(std::string& report, const char* label, double value) {
  report += label;
  AppendFixed(report, value, 6);
  report += '\n';
}

}  // namespace

std::string FormatConfigReport(const ConfigReadout& r) {
  // An identification ending in its own line feed leaves a blank line before the points.
  std::string report = "IDN string = " + r.identification + "\n";
  report += "points = " + std::to_string(r.points) + "\n";
  AppendLine(report, "start freq = ", r.startHz);
  AppendLine(report, "stop freq = ", r.stopHz);
  AppendLine(report, "sweeptime = ", r.sweepTimeS);
  AppendLine(report, "span = ", r.spanHz);
  // Two values share this line, and AppendLine would end it after the first.
  report += "Ref pos= ";
  AppendFixed(report, r.refPos, 6);
  report += ", val = ";
  AppendFixed(report, r.refVal, 6);
  report += '\n';
  report += "averaging = " + std::to_string(r.averagingFactor) + "\n";
  AppendLine(report, "smoothing = ", r.smoothingAperture);
  return report;
}

}  // namespace quorlin
