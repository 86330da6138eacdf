#include "cli/settings_json.h"

#include <optional>

namespace quorlin::cli {

namespace {

// The number the analyzer sent; the member's value for a readout made
// without reads; null when the read failed.
Json Setting(const SettingRead& read, double member) {
  if (read.failed()) return nullptr;
  return read.sent ? *read.sent : member;
}

Json State(const std::optional<bool>& on) { return on ? Json(*on) : Json(nullptr); }

// The identification without the line end that ends the reply.
std::string Identification(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Which key each failure the readout kept left null.
struct KeyedFailure {
  const char* key;
  const std::optional<Failure>* failure;
};

}  // namespace

Json SettingsJson(const Result<ConfigReadout>& readout, const std::string& bus, int address,
                  const std::vector<Failure>& told) {
  Json object = {{"bus", bus}, {"address", address}};
  if (!readout) {
    for (const char* key : {"identification", "points", "start_hz", "stop_hz", "sweep_time_s", "span_hz"})
      object[key] = nullptr;
    object["reference"] = {{"position", nullptr}, {"value", nullptr}};
    object["averaging"] = {{"on", nullptr}, {"factor", nullptr}};
    object["smoothing"] = {{"on", nullptr}, {"aperture_percent", nullptr}};
    object["failures"] = FailuresJson(told, [](const Failure&) { return std::string(); });
    return object;
  }
  const ConfigReadout& r = *readout;
  object["identification"] = Identification(r.identification);
  object["points"] = r.points;
  object["start_hz"] = r.startHz;
  object["stop_hz"] = r.stopHz;
  object["sweep_time_s"] = r.sweepTimeS;
  object["span_hz"] = r.spanHz;
  object["reference"] = {{"position", Setting(r.refPosRead, r.refPos)}, {"value", Setting(r.refValRead, r.refVal)}};
  // The factor is the whole number the analyzer works with.
  object["averaging"] = {{"on", State(r.averagingOn)},
                         {"factor", r.averagingFactorRead.failed() ? Json(nullptr) : Json(r.averagingFactor)}};
  object["smoothing"] = {{"on", State(r.smoothingOn)},
                         {"aperture_percent", Setting(r.smoothingApertureRead, r.smoothingAperture)}};
  const KeyedFailure keyed[] = {
      {"reference.position", &r.refPosRead.failure},
      {"reference.value", &r.refValRead.failure},
      {"averaging.factor", &r.averagingFactorRead.failure},
      {"averaging.on", &r.averagingOnFailure},
      {"smoothing.aperture_percent", &r.smoothingApertureRead.failure},
      {"smoothing.on", &r.smoothingOnFailure},
  };
  object["failures"] = FailuresJson(told, [&keyed](const Failure& failure) {
    for (const KeyedFailure& k : keyed)
      if (*k.failure == failure) return std::string(k.key);
    return std::string();
  });
  return object;
}

}  // namespace quorlin::cli
