/*
 * Decodes raw trace bytes into complex points, from fixed-width text or from binary floats. Both
 * readers check the shape of the data and give up with nullopt at the first mismatch, never
 * returning some of the points.
 */
#include "support/sim_trace_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quorlin::test {

namespace {

std::optional<double> Field(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  if (field == "NaN") return std::numeric_limits<double>::quiet_NaN();
  // from_chars does not accept a leading plus sign.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  // The number has to fill the rest of the field: trailing blanks, stray text or an empty field
  // are refused.
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return v;
}

double FloatAt(std::string_view bytes, std::size_t at) {
  std::uint32_t bits = 0;
  // Builds the value low byte first whatever the host's byte order: 00 00 80 3F becomes
  // 0x3F800000, which is 1.0.
  for (int i = 0; i < 4; ++i)
    bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)])) << (8 * i);
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

std::optional<std::vector<Complex>> ReadForm4(std::string_view bytes) {
  if (bytes.size() % 50 != 0) return std::nullopt;
  std::vector<Complex> points;
  for (std::size_t at = 0; at < bytes.size(); at += 50) {
    const std::string_view p = bytes.substr(at, 50);
    if (p[24] != ',' || p[49] != '\n') return std::nullopt;
    const auto re = Field(p.substr(0, 24)), im = Field(p.substr(25, 24));
    if (!re || !im) return std::nullopt;
    points.push_back({*re, *im});
  }
  return points;
}

std::optional<std::vector<Complex>> ReadForm5(std::string_view bytes) {
  if (bytes.size() < 4 || bytes.substr(0, 2) != "#A") return std::nullopt;
  // For 201 points the count is 1608, or 0x0648, sent as 48 06.
  const std::size_t count = static_cast<unsigned char>(bytes[2]) | (static_cast<std::size_t>(static_cast<unsigned char>(bytes[3])) << 8);
  if (count % 8 != 0 || bytes.size() != 4 + count) return std::nullopt;
  std::vector<Complex> points;
  for (std::size_t at = 4; at < bytes.size(); at += 8) points.push_back({FloatAt(bytes, at), FloatAt(bytes, at + 4)});
  return points;
}

}  // namespace quorlin::test
