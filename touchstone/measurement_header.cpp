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

std::vector<std::string> FullHeaderComments(const MeasurementFacts& f) {
  return {
      " Identification: " + Printable(f.identification),
      " Channel: " + std::to_string(f.channel),
      " Start: " + Number(f.startHz) + " Hz",
      " Stop: " + Number(f.stopHz) + " Hz",
      " Points: " + std::to_string(f.points),
      " Sweep time: " + Number(f.sweepTimeS) + " s",
      " Averaging: factor " + std::to_string(f.averagingFactor) + ", " + State(f.averagingOn),
      " Smoothing: aperture " + Number(f.smoothingAperture) + " %, " + State(f.smoothingOn),
      " Reference: position " + Number(f.refPos) + ", value " + Number(f.refVal),
      " Bus: " + Printable(f.bus) + ", address " + std::to_string(f.address),
      " Measured: " + Iso8601(f.timestamp),
  };
}

}  // namespace quorlin
