#pragma once
// Plans and requests for the app's measurement sequences, as the tests ask
// for them most often.

#include <string>

#include "app/measurement.h"
#include "app/save_measurement.h"

namespace quorlin::test {

inline MeasurePlan PlanIn(TraceFormat format, ShowReport report = ShowReport::kNo) {
  MeasurePlan plan;
  plan.format = format;
  plan.report = report;
  return plan;
}

inline TraceFormat FormatOf(bool form5) { return form5 ? TraceFormat::kForm5 : TraceFormat::kForm4; }

// Channel 1 at address 16, "I'm lazy", the default layout.
inline SaveRequest SaveTo(const std::string& path, const Timestamp& when, TraceFormat format = TraceFormat::kForm4,
                          ShowReport report = ShowReport::kNo) {
  SaveRequest request;
  request.path = path;
  request.timestamp = when;
  request.plan = PlanIn(format, report);
  return request;
}

inline PeakSweepPlan Sweeps(int count, TraceFormat format = TraceFormat::kForm4) {
  PeakSweepPlan plan;
  plan.sweeps = count;
  plan.format = format;
  return plan;
}

}  // namespace quorlin::test
