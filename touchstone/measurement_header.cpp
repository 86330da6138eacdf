#include "touchstone/measurement_header.h"

#include <charconv>

namespace quorlin {

namespace {

// The shortest text that reads back as the value; a reading that came
// through single precision is shown as that float ("0.1", not 0.10000000149).
std::string Number(double value) {
  char text[400];
  const auto asFloat = static_cast<float>(value);
  constexpr auto kFixed = std::chars_format::fixed;
  const auto result = static_cast<double>(asFloat) == value ? std::to_chars(text, text + sizeof text, asFloat, kFixed)
                                                            : std::to_chars(text, text + sizeof text, value, kFixed);
  return std::string(text, result.ptr);
}

std::string State(const std::optional<bool>& on) { return on ? (*on ? "on" : "off") : "unknown"; }

// A setting whose read failed holds a stand-in 0 that was never measured.
std::string Setting(const SettingRead& read, const std::string& value, const std::string& unit = "") {
  return read.failed() ? "unknown" : value + unit;
}

// Control characters from the instrument would break the line or the terminal.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) out += c;
    else if (c != '\n' && c != '\r') out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::vector<std::string> FullHeaderComments(const TwoPort& m) {
  const ConfigReadout& r = m.readout;
  std::vector<std::string> lines{
      " Identification: " + Printable(r.identification),
      " Channel: " + std::to_string(m.channel),
      " Start: " + Number(r.startHz) + " Hz",
      " Stop: " + Number(r.stopHz) + " Hz",
      " Points: " + std::to_string(m.points()),
      " Sweep time: " + Number(r.sweepTimeS) + " s",
  };
  // Only a set-up that sent it reads it back.
  if (r.ifBandwidthHz) lines.push_back(" IF bandwidth: " + Number(*r.ifBandwidthHz) + " Hz");
  for (std::string line : {
           " Averaging: factor " + Setting(r.averagingFactorRead, std::to_string(r.averagingFactor)) + ", " +
               State(r.averagingOn),
           " Smoothing: aperture " + Setting(r.smoothingApertureRead, Number(r.smoothingAperture), " %") + ", " +
               State(r.smoothingOn),
           " Reference: position " + Setting(r.refPosRead, Number(r.refPos)) + ", value " +
               Setting(r.refValRead, Number(r.refVal)),
           " Bus: " + Printable(m.bus) + ", address " + std::to_string(m.address),
           " Measured: " + Iso8601(m.taken),
       })
    lines.push_back(std::move(line));
  return lines;
}

}  // namespace quorlin
