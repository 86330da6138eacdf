/*
 * Reports what a network file holds, once as text and once as a JSON object, from the same data
 * and an optional S21 peak. Both forms ask HasPoint which -3 dB sides exist, so they agree on when
 * a bandwidth can be given. The text form needs a file that was read; the JSON form also takes
 * null and then keeps its keys with null values. Text rounds its numbers to fixed decimals, while
 * JSON passes them on unrounded.
 */
#include "cli/touchstone_info.h"

#include <array>
#include <charconv>
#include <cmath>

#include "analysis/conversions.h"
#include "base/frequency_units.h"
#include "base/number_text.h"

namespace quorlin::cli {

namespace {

// The value is scaled to the unit UnitFor picks: 1.5e9 Hz in GHz reads "1.500000 GHz".
void AppendFrequency(std::string& out, double hz) {
  const FrequencyUnit unit = UnitFor(hz);
  AppendFixed(out, hz / unit.hz, 6);
  out += ' ';
  out += unit.name;
}

// The level comes from the magnitude alone: 0.6 + 0.8i has magnitude 1 and reads "0.000 dB".
void AppendLevel(std::string& out, Complex value) {
  AppendFixed(out, Decibels(std::hypot(value.real, value.imag)), 3);
  out += " dB";
}

// A -3 dB point is never a zero value, so zero marks a side without one.
bool HasPoint(Complex value) { return !(value == Complex{}); }

Json PointJson(double hz, Complex value) {
  return {{"frequency_hz", hz}, {"level_db", Decibels(std::hypot(value.real, value.imag))}};
}

// A side without a point becomes null, and the bandwidth needs both: 1.0e9 and 1.2e9 Hz give 2e8,
// one side alone gives null.
Json S21Json(const MarkerRecord& peak) {
  const bool lower = HasPoint(peak.lowerValue);
  const bool upper = HasPoint(peak.upperValue);
  return {
      {"peak", PointJson(peak.freq, peak.value)},
      {"lower_3db", lower ? PointJson(peak.lowerFreq, peak.lowerValue) : Json(nullptr)},
      {"upper_3db", upper ? PointJson(peak.upperFreq, peak.upperValue) : Json(nullptr)},
      {"bandwidth_hz", lower && upper ? Json(peak.upperFreq - peak.lowerFreq) : Json(nullptr)},
  };
}

}  // namespace

Json TouchstoneInfoJson(const NetworkFile* data, const std::string& fileName, const MarkerRecord* s21Peak,
                        const std::vector<Failure>& failures) {
  Json object = {{"file", fileName}};
  // A file can be read and still hold no frequencies. It then reports 0 points with null start and
  // stop, as front() and back() must not be called on an empty list.
  const bool points = data && !data->frequencies.empty();
  object["ports"] = data ? Json(data->ports) : Json(nullptr);
  object["points"] = data ? Json(data->frequencies.size()) : Json(nullptr);
  object["start_hz"] = points ? Json(data->frequencies.front()) : Json(nullptr);
  object["stop_hz"] = points ? Json(data->frequencies.back()) : Json(nullptr);
  object["reference_ohm"] = data ? Json(data->z0.real) : Json(nullptr);
  object["format"] = data && data->format ? Json(TouchstoneFormatName(*data->format)) : Json(nullptr);
  object["frequency_unit"] = data ? Json(data->frequencyUnit) : Json(nullptr);
  // Version 0 stands for a file type that has no Touchstone version.
  object["touchstone_version"] = data && data->touchstoneVersion != 0 ? Json(data->touchstoneVersion) : Json(nullptr);
  object["comments"] = data ? Json(data->comments) : Json(nullptr);
  object["notices"] = data ? Json(data->notices) : Json(nullptr);
  object["s21"] = s21Peak ? S21Json(*s21Peak) : Json(nullptr);
  object["failures"] = FailuresJson(failures);
  return object;
}

std::string FormatTouchstoneInfo(const NetworkFile& data, const std::string& fileName,
                                 const MarkerRecord* s21Peak) {
  std::string out = fileName + "\n";
  // A negative count is shown as 0; without the test the cast would turn it into a huge number.
  out += "ports: " + std::to_string(static_cast<std::size_t>(data.ports < 0 ? 0 : data.ports)) + "\n";
  out += "points: " + std::to_string(data.frequencies.size()) + "\n";
  if (!data.frequencies.empty()) {
    out += "frequency: ";
    AppendFrequency(out, data.frequencies.front());
    out += " to ";
    AppendFrequency(out, data.frequencies.back());
    out += "\n";
  }
  out += "reference: ";
  // Shortest round-trip form: "50", "50.5".
  std::array<char, 32> buffer{};
  // 32 characters hold the shortest form of any double, so this cannot run out of room. to_chars
  // writes no terminating zero, hence the append up to written.ptr.
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), data.z0.real);
  out.append(buffer.data(), written.ptr);
  out += " ohm\n";
  out += "format: " + data.layout + "\n";
  for (const std::string& comment : data.comments) out += "comment: " + data.commentMark + comment + "\n";
  for (const std::string& fact : data.facts) out += fact + "\n";
  for (const std::string& notice : data.notices) out += "notice: " + notice + "\n";
  // Without a peak the whole S21 block is left out, whereas a peak with a missing side still
  // prints its line, as "none".
  if (s21Peak != nullptr) {
    const bool haveLower = HasPoint(s21Peak->lowerValue);
    const bool haveUpper = HasPoint(s21Peak->upperValue);
    out += "S21 peak: ";
    AppendFrequency(out, s21Peak->freq);
    out += ", ";
    AppendLevel(out, s21Peak->value);
    out += "\nS21 lower -3 dB point: ";
    if (haveLower) {
      AppendFrequency(out, s21Peak->lowerFreq);
      out += ", ";
      AppendLevel(out, s21Peak->lowerValue);
    } else {
      out += "none";
    }
    out += "\nS21 upper -3 dB point: ";
    if (haveUpper) {
      AppendFrequency(out, s21Peak->upperFreq);
      out += ", ";
      AppendLevel(out, s21Peak->upperValue);
    } else {
      out += "none";
    }
    out += "\nS21 -3 dB bandwidth: ";
    // The difference picks its own unit, so a narrow band between two GHz points can be shown in a
    // smaller one.
    if (haveLower && haveUpper) {
      AppendFrequency(out, s21Peak->upperFreq - s21Peak->lowerFreq);
    } else {
      out += "unknown";
    }
    out += "\n";
  }
  return out;
}

}  // namespace quorlin::cli
