/*
 * Translates Touchstone formats and units to and from their names, and units to their size in
 * hertz. Both directions search the same two tables, so each name found in a row is also one the
 * parse functions accept. A new enumerator therefore needs a row here.
 */
#include "touchstone/touchstone_layout.h"

#include <utility>

#include "base/frequency_units.h"
#include "base/text.h"

namespace quorlin {

namespace {

constexpr std::pair<std::string_view, TouchstoneFormat> kFormats[] = {
    {"MA", TouchstoneFormat::kMagnitudeAngle},
    {"DB", TouchstoneFormat::kDbAngle},
    {"RI", TouchstoneFormat::kRealImaginary}};

struct UnitRow {
  TouchstoneUnit unit;
  FrequencyUnit frequency;
};
constexpr UnitRow kUnits[] = {{TouchstoneUnit::kHz, kHertz},
                              {TouchstoneUnit::kKHz, kKilohertz},
                              {TouchstoneUnit::kMHz, kMegahertz},
                              {TouchstoneUnit::kGHz, kGigahertz}};

}  // namespace

std::string_view TouchstoneFormatName(TouchstoneFormat format) {
  for (const auto& [name, f] : kFormats)
    if (f == format) return name;
  return "?";
}

std::string_view TouchstoneUnitName(TouchstoneUnit unit) {
  for (const UnitRow& row : kUnits)
    if (row.unit == unit) return row.frequency.name;
  return "?";
}

// Goes through the unit table, so the scale and the name come from the same row.
double TouchstoneUnitScale(TouchstoneUnit unit) { return TouchstoneFrequencyUnit(unit).hz; }

FrequencyUnit TouchstoneFrequencyUnit(TouchstoneUnit unit) {
  for (const UnitRow& row : kUnits)
    if (row.unit == unit) return row.frequency;
  // A unit without a row is treated as hertz here, while TouchstoneUnitName gives "?" for it.
  return kHertz;
}

std::optional<TouchstoneFormat> ParseTouchstoneFormat(std::string_view name) {
  for (const auto& [text, format] : kFormats)
    if (EqualsNoCase(name, text)) return format;
  return std::nullopt;
}

std::optional<TouchstoneUnit> ParseTouchstoneUnit(std::string_view name) {
  for (const UnitRow& row : kUnits)
    if (EqualsNoCase(name, row.frequency.name)) return row.unit;
  return std::nullopt;
}

}  // namespace quorlin
